/*
 * Tests fixed-length record access to a batch file, where each processor name maps to a
 * BatchLayout whose record_length sets the stride. BatchFileReader opens an existing file, counts
 * only whole records, and reads record n by number or walks them in order with Next. BatchImage
 * does the same over bytes held in memory. RewriteBatchRecord and RewriteBatchRecords overwrite
 * whole records in place, leaving every other byte, a partial trailing record included, unchanged.
 * Records builds test data whose bytes differ between records and offsets, so a record read or
 * written at the wrong place shows up.
 */
#include "settlement/batch_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/file_ops.h"
#include "testing/batch_builder.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

using pellmark::testing::TempDir;

// `count` records whose bytes tell record number and offset apart, then
// `tail` bytes of a partial record.
std::string Records(int length, int count, int tail) {
  // Byte i is '0' plus its record number mod 40 plus its offset mod 7, at most '0'+45.
  // Neighbouring records and offsets therefore differ.
  std::string bytes;
  // The loop bound is computed in 64 bits, so count times length cannot overflow int.
  for (int64_t i = 0; i < int64_t{count} * length + tail; ++i) {
    bytes.push_back(static_cast<char>('0' + (i / length) % 40 + (i % 7)));
  }
  return bytes;
}

// A processor name, how many whole records to write, and how many bytes of a partial record follow
// them.
struct CountCase {
  const char* processor;
  int records;
  int tail;
};

class RecordCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(RecordCountTest, CountsWholeRecordsAndReadsEachInPlace) {
  const CountCase& c = GetParam();
  const BatchLayout& layout = *LayoutForProcessor(c.processor);
  const int length = layout.record_length();
  TempDir dir;
  std::string bytes = Records(length, c.records, c.tail);
  std::string path = dir.Write("B.ENC", bytes);

  BatchFileReader reader(layout);
  ASSERT_EQ(reader.Open(path), 0);
  // RecordCount equals c.records whatever the tail, so trailing bytes are never counted as a
  // record.
  EXPECT_EQ(reader.RecordCount(), c.records);
  for (int n = 1; n <= c.records; ++n) {
    BatchRecord record(layout);
    ASSERT_EQ(reader.Read(n, &record), 0);
    EXPECT_EQ(record.bytes(), bytes.substr(static_cast<size_t>(n - 1) * length, length)) << n;
  }
  BatchRecord record(layout);
  // Records are numbered from 1. Both 0 and one past the last whole record give
  // kBatchBadRecordNumber.
  EXPECT_EQ(reader.Read(0, &record), kBatchBadRecordNumber);
  EXPECT_EQ(reader.Read(c.records + 1, &record), kBatchBadRecordNumber);

  std::string_view next;
  int seen = 0;
  // Next yields each whole record in order as a view into the file's bytes and stops before the
  // tail. status stays 0 at that normal end.
  while (reader.Next(&next)) {
    ++seen;
    ASSERT_EQ(next, std::string_view(bytes).substr(static_cast<size_t>(seen - 1) * length, length));
  }
  EXPECT_EQ(seen, c.records);
  EXPECT_EQ(reader.status(), 0);

  // Over bytes in memory the count matches the reader's, and a number past the end gives an empty
  // record.
  BatchImage image(layout, bytes);
  EXPECT_EQ(image.RecordCount(), c.records);
  EXPECT_EQ(image.Record(c.records + 1), "");
  if (c.records > 0) {
    EXPECT_EQ(image.Record(c.records), bytes.substr(static_cast<size_t>(c.records - 1) * length, length));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RecordCountTest,
    ::testing::Values(CountCase{"VISA", 0, 0}, CountCase{"VISA", 0, 511}, CountCase{"VISA", 1, 0},
                      CountCase{"HPTS", 3, 100}, CountCase{"TELM", 1, 255},
                      // More than one read buffer, ending in a partial record.
                      CountCase{"NVUS", 1100, 17}, CountCase{"AMEX", 2, 199}));

// Open returns kVbFileNotFound for a missing file without creating it, and kVbPathFileAccess for a
// folder. After these failures RecordCount is 0 and Next yields nothing.
TEST(BatchFileReaderTest, OpenNeverCreatesAndRefusesFolders) {
  TempDir dir;
  BatchFileReader reader(*LayoutForProcessor("VISA"));
  EXPECT_EQ(reader.Open(dir.File("NONE1.ENC")), kVbFileNotFound);
  EXPECT_FALSE(dir.Exists("NONE1.ENC"));
  EXPECT_EQ(reader.RecordCount(), 0);
  dir.Write("sub/x", "");
  EXPECT_EQ(reader.Open(dir.File("sub")), kVbPathFileAccess);
  std::string_view record;
  EXPECT_FALSE(reader.Next(&record));
}

// Run once for each processor name the layout table knows.
class RewriteTest : public ::testing::TestWithParam<std::string> {};

// Voiding record 2 of 3 leaves every byte outside that record, the partial
// tail included, as it was.
TEST_P(RewriteTest, RewritesOneRecordInPlace) {
  const std::string& processor = GetParam();
  const BatchLayout& layout = *LayoutForProcessor(processor);
  const int length = layout.record_length();
  TempDir dir;
  const std::string before = Records(length, 3, 37);
  std::string path = dir.Write("R.ENC", before);

  BatchFileReader reader(layout);
  ASSERT_EQ(reader.Open(path), 0);
  BatchRecord record(layout);
  ASSERT_EQ(reader.Read(2, &record), 0);
  // The void mark changes only the record in memory. RewriteBatchRecord then writes it back at
  // record 2.
  record.ApplyVoidMark();
  ASSERT_EQ(RewriteBatchRecord(path, 2, record), 0);

  std::string expected = before;
  // The expected bytes come from the test helper MarkVoided, so the layout's void mark must agree
  // with it.
  expected.replace(static_cast<size_t>(length), static_cast<size_t>(length),
                   pellmark::testing::MarkVoided(processor, before.substr(length, length)));
  EXPECT_EQ(dir.Read("R.ENC"), expected);

  // Neither the partial tail nor a record past the end can be written.
  EXPECT_EQ(RewriteBatchRecord(path, 4, record), kBatchBadRecordNumber);
  // Record 0 is refused too, and neither refusal touches the file.
  EXPECT_EQ(RewriteBatchRecord(path, 0, record), kBatchBadRecordNumber);
  EXPECT_EQ(dir.Read("R.ENC"), expected);
}

// Records near each other and far apart, given in no order, are written in
// one command, also where the near ones span more than one write holds;
// every other byte, the partial tail included, stays.
TEST_P(RewriteTest, RewritesManyRecordsInPlace) {
  const std::string& processor = GetParam();
  const BatchLayout& layout = *LayoutForProcessor(processor);
  const size_t length = static_cast<size_t>(layout.record_length());
  TempDir dir;
  const std::string before = Records(static_cast<int>(length), 1200, 11);
  std::string path = dir.Write("R.ENC", before);
  BatchFileReader reader(layout);
  ASSERT_EQ(reader.Open(path), 0);
  std::vector<std::pair<int64_t, BatchRecord>> marked;
  std::string expected = before;
  // 1200 is the last whole record, 1 to 4 are adjacent, 31 stands alone, and 100 to 1189 in steps
  // of 3 lie close together across many writes.
  std::vector<int64_t> numbers = {1200, 1, 4, 3, 31, 2};
  for (int64_t n = 100; n < 1190; n += 3) numbers.push_back(n);
  for (int64_t n : numbers) {
    BatchRecord record(layout);
    ASSERT_EQ(reader.Read(n, &record), 0);
    record.ApplyVoidMark();
    expected.replace(static_cast<size_t>(n - 1) * length, length, record.bytes());
    marked.emplace_back(n, std::move(record));
  }
  // RewriteBatchRecords takes the descriptor of a held FileLock rather than a path.
  FileLock lock;
  ASSERT_EQ(lock.Acquire(path), 0);
  ASSERT_EQ(RewriteBatchRecords(lock.fd(), marked), 0);
  EXPECT_EQ(dir.Read("R.ENC"), expected);

  // A number past the whole records fails the command before any write.
  BatchRecord blank(layout);
  // The first entry becomes a blank record, so any write made before the failure would show in the
  // file.
  marked.front().second = blank;
  // 1201 is past the 1200 whole records and falls in the 11-byte partial tail.
  marked.emplace_back(1201, blank);
  EXPECT_EQ(RewriteBatchRecords(lock.fd(), marked), kBatchBadRecordNumber);
  EXPECT_EQ(dir.Read("R.ENC"), expected);
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, RewriteTest,
                         ::testing::ValuesIn(pellmark::testing::LayoutProcessors()));

TEST(RewriteBatchRecordTest, NeverCreatesAFile) {
  TempDir dir;
  BatchRecord record(*LayoutForProcessor("NB"));
  // A path that does not exist gives kVbFileNotFound, and no file is created for it.
  EXPECT_EQ(RewriteBatchRecord(dir.File("NB1.ENC"), 1, record), kVbFileNotFound);
  EXPECT_FALSE(dir.Exists("NB1.ENC"));
}

}  // namespace
}  // namespace pellmark
