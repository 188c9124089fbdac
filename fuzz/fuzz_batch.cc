// Settlement batch files of every processor code: totals, record reads and
// void marks over any bytes. A totals run never changes a file that is not
// an Amex batch; a void mark changes only its own fields of its own record.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/vb.h"
#include "settlement/batch_file.h"
#include "settlement/batch_layout.h"
#include "settlement/indeterminate_batch.h"

namespace {

using pellmark::BatchLayout;
using pellmark::BatchRecord;

// A totals run may fail, but it must leave the file's bytes untouched. An unknown processor fails
// with kIndBatchInvalidProcessor, any other failure must come with a description, and a success
// gives a numeric item count that is not negative and a numeric balance.
void CheckTotals(const std::string& processor, const std::string& path, const std::string& bytes) {
  pellmark::TlrIndeterminateBatch batch;
  batch.setProcessor(processor);
  const bool formed = batch.GetIndBatchTotal(path);
  // The file is compared before the outcome is looked at, so a failed run is held to the same
  // rule.
  FUZZ_CHECK(pellmark::fuzz::ReadFile(path) == bytes);
  const BatchLayout* layout = pellmark::LayoutForProcessor(processor);
  if (layout == nullptr) {
    FUZZ_CHECK(!formed && batch.GetErrorCode() == pellmark::kIndBatchInvalidProcessor);
    return;
  }
  if (!formed) {
    FUZZ_CHECK(!batch.GetErrorDesc().empty());
    return;
  }
  FUZZ_CHECK(pellmark::IsNumeric(batch.ItemCount()) && pellmark::IsNumeric(batch.Balance()));
  FUZZ_CHECK(pellmark::Val(batch.ItemCount()) >= 0);
}

// Every record read sequentially equals the same record read by number.
void CheckReads(const BatchLayout& layout, const std::string& path, const std::string& bytes) {
  pellmark::BatchFileReader reader(layout);
  FUZZ_CHECK(reader.Open(path) == 0);
  // The reader's count must agree with the count taken from the file size for this layout.
  FUZZ_CHECK(reader.RecordCount() == pellmark::BatchRecordCount(static_cast<int64_t>(bytes.size()), layout));
  // BatchImage cuts the same bytes into records on its own, which gives the sequential reads
  // something separate to compare against.
  pellmark::BatchImage image(layout, bytes);
  std::string_view record;
  int64_t n = 0;
  while (reader.Next(&record)) {
    ++n;
    FUZZ_CHECK(record == image.Record(n));
  }
  // Reading stopped without error after exactly RecordCount records, and a read one past the last
  // record is refused.
  FUZZ_CHECK(reader.status() == 0 && n == reader.RecordCount());
  BatchRecord outside(layout);
  FUZZ_CHECK(reader.Read(n + 1, &outside) == pellmark::kBatchBadRecordNumber);
}

// Voids record `n` and writes it back in place.
void CheckVoid(const BatchLayout& layout, const std::string& path, const std::string& bytes, int64_t n) {
  pellmark::BatchImage image(layout, bytes);
  BatchRecord record(layout, image.Record(n));
  const std::string before = record.bytes();
  record.ApplyVoidMark();
  FUZZ_CHECK(record.HasVoidMark());
  FUZZ_CHECK(record.bytes().size() == static_cast<size_t>(layout.record_length()));
  // Flags every byte inside a void-mark field; positions are 1-based, so a field at position 10
  // and width 3 flags indexes 9 to 11.
  std::vector<bool> marked(before.size(), false);
  for (const pellmark::VoidMarkField& f : layout.void_mark()) {
    for (int i = 0; i < layout.Width(f.field); ++i) marked[static_cast<size_t>(layout.Position(f.field) - 1 + i)] = true;
  }
  // Every byte outside the void-mark fields must be as it was before the mark.
  for (size_t i = 0; i < before.size(); ++i) {
    if (!marked[i]) FUZZ_CHECK(record.bytes()[i] == before[i]);
  }

  FUZZ_CHECK(pellmark::RewriteBatchRecord(path, n, record) == 0);
  const std::string after = pellmark::fuzz::ReadFile(path);
  FUZZ_CHECK(after.size() == bytes.size());
  // Offset of record n: with 200-byte records, record 3 starts at byte 400. The bytes before it,
  // the record itself and the bytes after it are compared in turn.
  const size_t at = static_cast<size_t>((n - 1) * layout.record_length());
  FUZZ_CHECK(after.compare(0, at, bytes, 0, at) == 0);
  FUZZ_CHECK(after.compare(at, record.bytes().size(), record.bytes()) == 0);
  const size_t rest = at + record.bytes().size();
  FUZZ_CHECK(after.compare(rest, std::string::npos, bytes, rest, std::string::npos) == 0);
  // A record number one past the last one is refused rather than appended.
  FUZZ_CHECK(pellmark::RewriteBatchRecord(path, image.RecordCount() + 1, record) ==
             pellmark::kBatchBadRecordNumber);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string>& codes = pellmark::fuzz::ProcessorCodes();
  FuzzedDataProvider in(data, size);
  // Any processor code can be picked, including ones with no layout.
  const std::string& processor = codes[in.ConsumeIntegralInRange<size_t>(0, codes.size() - 1)];
  const uint16_t pick = in.ConsumeIntegral<uint16_t>();
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  const std::string path = pellmark::fuzz::WriteScratchFile("batch.ENC", bytes);

  // Amex is left out because a totals run may rewrite an Amex batch, so the unchanged-file check
  // cannot hold for it.
  if (processor != "AMEX") CheckTotals(processor, path, bytes);
  const BatchLayout* layout = pellmark::LayoutForProcessor(processor);
  // Without a layout there are no records to read or void.
  if (layout == nullptr) return 0;
  CheckReads(*layout, path, bytes);
  const int64_t records = pellmark::BatchRecordCount(static_cast<int64_t>(bytes.size()), *layout);
  // pick % records falls in 0 to records - 1, so n covers every record from 1 to the last.
  if (records > 0) CheckVoid(*layout, path, bytes, 1 + pick % records);
  return 0;
}
