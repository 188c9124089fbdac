/*
 * Checks TlrIndeterminateBatch::GetIndBatchTotal against batch files built for each processor
 * layout in a temporary folder. Each parameterised case writes its records, presets TCount, totals
 * the file and compares the item count, balance, TCount and Batches, then confirms that the file
 * bytes are unchanged. Other tests cover processors with no layout, files holding no whole record,
 * a directory in place of a file, counts past 32767, a sum that overflows, and the defaults and
 * path setter of a new object.
 */
#include "settlement/indeterminate_batch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "testing/batch_builder.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

using pellmark::testing::BatchFields;
using pellmark::testing::BuildBatchRecord;
using pellmark::testing::MarkVoided;
using pellmark::testing::TempDir;

// TCount as it stands before the count; layouts that do not touch it keep it.
constexpr int64_t kEarlierTCount = 77;
// Marks cases whose layout must leave TCount at kEarlierTCount; -1 can never be a real record
// count.
constexpr int64_t kUntouched = -1;

// One record to write: its named fields, and whether it is stored in voided form.
struct Rec {
  BatchFields fields;
  bool voided = false;
};

// One layout case: the records to write and the item count, balance, TCount and Batches text the
// totals must produce.
struct TotalCase {
  const char* name;
  const char* processor;
  std::vector<Rec> records;
  const char* item_count;
  const char* balance;
  int64_t tcount;  // kUntouched: stays kEarlierTCount
  const char* batches = "";
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const TotalCase& c, std::ostream* os) { *os << c.name; }

// Concatenates the records in order, each laid out for `processor`. A voided record is passed
// through MarkVoided for that same processor.
std::string BatchBytes(const char* processor, const std::vector<Rec>& records) {
  std::string bytes;
  for (const Rec& rec : records) {
    std::string record = BuildBatchRecord(processor, rec.fields);
    bytes += rec.voided ? MarkVoided(processor, record) : record;
  }
  return bytes;
}

// Builds a record with only a code and an amount.
Rec R(std::string code, std::string amount, bool voided = false) {
  return {{{"code", std::move(code)}, {"amount", std::move(amount)}}, voided};
}
// Adds an "extra" amount, and a "condition" field only when one is given, so an empty condition
// leaves the record without that field.
Rec Extra(std::string code, std::string amount, std::string extra, std::string condition = "") {
  Rec rec = R(std::move(code), std::move(amount));
  rec.fields["extra"] = std::move(extra);
  if (!condition.empty()) rec.fields["condition"] = std::move(condition);
  return rec;
}

class TotalsTest : public ::testing::TestWithParam<TotalCase> {};

// TCount is preset to 77 so that a layout which never sets it can be told apart from one that sets
// it to the case's value.
TEST_P(TotalsTest, CountsAndSumsByTheLayoutRule) {
  const TotalCase& c = GetParam();
  TempDir dir;
  std::string path = dir.Write("BATCH1.ENC", BatchBytes(c.processor, c.records));
  // The file is read back after totalling to prove that totalling only reads it.
  std::string before = dir.Read("BATCH1.ENC");

  TlrIndeterminateBatch batch;
  batch.setProcessor(c.processor);
  batch.setTCount(kEarlierTCount);
  ASSERT_TRUE(batch.GetIndBatchTotal(path)) << batch.GetErrorDesc();
  EXPECT_EQ(batch.ItemCount(), c.item_count);
  EXPECT_EQ(batch.Balance(), c.balance);
  EXPECT_EQ(batch.TCount(), c.tcount == kUntouched ? kEarlierTCount : c.tcount);
  EXPECT_EQ(batch.Batches(), c.batches);
  EXPECT_EQ(batch.GetErrorCode(), 0);
  EXPECT_EQ(dir.Read("BATCH1.ENC"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TotalsTest,
    ::testing::Values(
        TotalCase{"VisaVoidedSaleIsCountedInTCountOnly", "VISA",
                  {R("54", "10.00"), R("54", "5.00", true), R("CR", "2.50")}, "2", "7.50", 3},
        TotalCase{"HptsReadsLikeVisa", "HPTS",
                  {R("54", "10.00"), R("54", "5.00", true), R("CR", "2.50")}, "2", "7.50", 3},
        TotalCase{"VisaCode93AddsItsAdditionalAmount", "VISA",
                  {Extra("93", "10.00", "0.50"), R("9E", "1.00"), R("92", "0.25"), R("XX", "99.00"),
                   Extra("54", "1.00", "7.00")},
                  "4", "12.25", 4},
        TotalCase{"TelmCountsTheVoidedSaleButDoesNotSumIt", "TELM",
                  {R("54", "10.00"), R("54", "5.00", true), R("CR", "2.50")}, "3", "7.50", 3},
        TotalCase{"NpcTCountCountsAddingRecordsOnly", "NPC",
                  {Extra("93", "10.00", "1.25"), R("CR", "1.00"), R("54", "3.00", true)},
                  "2", "10.25", 2},
        TotalCase{"FdcCountsEveryRecordAndSetsBatches", "FDC",
                  {R("1", "10.00"), R("3", "4.00"), R("2", "3.00"), R("5", "7.00", true)},
                  "4", "11.00", 3, "1"},
        TotalCase{"GsarLeavesOut41ButCountsOtherCodes", "GSAR",
                  {R("1", "10.00"), R("41", "5.00"), R("7", "3.00")}, "2", "10.00", kUntouched},
        TotalCase{"NovaNumericCodes", "NOVA",
                  {R("2", "10.00"), R("5", "1.00"), R("6", "2.00"), R("5", "4.00", true), R("9", "50")},
                  "3", "9.00", kUntouched},
        TotalCase{"CesAdditionalAmountFor13And23", "CES",
                  {R("11", "10.00"), Extra("13", "5.00", "0.75"), R("16", "1.00"),
                   R("12", "8.00", true), R("36", "2.00"), Extra("11", "1.00", "9.00")},
                  "5", "13.75", kUntouched},
        TotalCase{"NbAdditionalAmountOnlyUnderItsCondition", "NB",
                  {Extra("00", "10.00", "1.00", "5"), Extra("00", "2.00", "9.00", "7"),
                   Extra("00", "1.00", "0.50", "14"), R("20", "3.00"), R("00", "6.00", true)},
                  "4", "11.50", 4},
        TotalCase{"FdcnVoidedCodeIsNeither", "FDCN",
                  {R("5", "10.00"), R("6", "2.50"), R("5", "9.00", true), R("7", "1.00")},
                  "2", "7.50", 2},
        TotalCase{"NvusTextCodesKeepTheirBlanks", "NVUS",
                  {R("05", "10.00"), R("23", "1.00"), R("02", "2.50"), R("05", "4.00", true),
                   R("5", "100.00")},
                  "3", "8.50", 3},
        TotalCase{"NdcCountsEveryRecordNotVoided", "NDC",
                  {R("1", "10.00"), R("5", "1.00"), R("2", "2.50"), R("3", "4.00"),
                   R("1", "6.00", true), R(" 8", "0.25")},
                  "5", "8.75", kUntouched},
        TotalCase{"NegativeNet", "VISA", {R("CR", "12.345")}, "1", "-12.35", 1},
        TotalCase{"ZeroNet", "VISA", {R("54", "1.00"), R("CR", "1")}, "2", "0.00", 2},
        TotalCase{"LargeNetHasNoSeparators", "VISA", {R("54", "123456789.5")}, "1", "123456789.50", 1},
        TotalCase{"AmountsReadByTheirLeadingNumber", "TELM",
                  {R("54", " 1 0.5x7"), R("56", "abc")}, "2", "10.50", 2}),
    [](const ::testing::TestParamInfo<TotalCase>& info) { return info.param.name; });

// Lowercase "visa" is refused here too, so the processor names must match exactly. No file is
// created for a refused processor.
TEST(TotalsFailureTest, ProcessorWithoutLayoutTouchesNothing) {
  TempDir dir;
  for (const char* processor : {"visa", "", "AB.EN", "Amex"}) {
    TlrIndeterminateBatch batch;
    batch.setProcessor(processor);
    EXPECT_FALSE(batch.GetIndBatchTotal(dir.File("X1.ENC"))) << processor;
    EXPECT_EQ(batch.GetErrorCode(), kIndBatchInvalidProcessor);
    EXPECT_EQ(batch.GetErrorDesc(), "Invalid Merchant Number");
    EXPECT_EQ(batch.ItemCount(), "");
    EXPECT_FALSE(dir.Exists("X1.ENC"));
  }
}

// No whole record: -100, earlier results kept, nothing created.
TEST(TotalsFailureTest, NoWholeRecordKeepsEarlierResults) {
  // Neither a missing file, an empty one, nor a short file of filler bytes holds a whole record,
  // so each must end in kIndBatchNoTransactions.
  struct Case {
    const char* name;
    const char* processor;
    int bytes;  // -1: no file at all
  } cases[] = {{"missing", "VISA", -1}, {"empty", "VISA", 0}, {"short", "NDC", 511},
               {"short TELM", "TELM", 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string good = dir.Write("GOOD.ENC", BatchBytes(c.processor, {R("1", "5.00"), R("54", "5.00")}));
    std::string path = dir.File("B.ENC");
    if (c.bytes >= 0) dir.Write("B.ENC", std::string(static_cast<size_t>(c.bytes), 'x'));

    TlrIndeterminateBatch fresh;
    fresh.setProcessor(c.processor);
    EXPECT_FALSE(fresh.GetIndBatchTotal(path));
    EXPECT_EQ(fresh.GetErrorCode(), kIndBatchNoTransactions);
    EXPECT_EQ(fresh.GetErrorDesc(), "No Transactions");
    EXPECT_EQ(fresh.ItemCount(), "");
    EXPECT_EQ(fresh.Balance(), "");
    EXPECT_EQ(dir.Exists("B.ENC"), c.bytes >= 0);

    // A first good total gives `used` results that the failed call must leave in place.
    TlrIndeterminateBatch used;
    used.setProcessor(c.processor);
    ASSERT_TRUE(used.GetIndBatchTotal(good));
    std::string count = used.ItemCount(), balance = used.Balance();
    EXPECT_FALSE(used.GetIndBatchTotal(path));
    EXPECT_EQ(used.ItemCount(), count);
    EXPECT_EQ(used.Balance(), balance);
    // The error stays readable after a later successful total.
    ASSERT_TRUE(used.GetIndBatchTotal(good));
    EXPECT_EQ(used.GetErrorCode(), kIndBatchNoTransactions);
  }
}

// A directory named like a batch file must fail as a read error with a description, not as an
// empty batch.
TEST(TotalsFailureTest, UnreadablePathIsAReadFailureNotNoTransactions) {
  TempDir dir;
  dir.Write("DIR1.ENC/inner", "x");
  TlrIndeterminateBatch batch;
  batch.setProcessor("VISA");
  EXPECT_FALSE(batch.GetIndBatchTotal(dir.File("DIR1.ENC")));
  EXPECT_GT(batch.GetErrorCode(), 0);
  EXPECT_FALSE(batch.GetErrorDesc().empty());
}

// Beyond a 16-bit counter: the count must not wrap.
TEST(TotalsLargeFileTest, CountsPast32767Records) {
  TempDir dir;
  const int kRecords = 40000;
  std::string sale = BuildBatchRecord("TELM", {{"code", "54"}, {"amount", "0.01"}});
  std::string bytes;
  bytes.reserve(sale.size() * kRecords);
  // With 40000 sales of 0.01, the balance is 400.00 and the count and TCount are both 40000.
  for (int i = 0; i < kRecords; ++i) bytes += sale;
  std::string path = dir.Write("TELM1.ENC", bytes);

  TlrIndeterminateBatch batch;
  batch.setProcessor("TELM");
  ASSERT_TRUE(batch.GetIndBatchTotal(path));
  EXPECT_EQ(batch.ItemCount(), std::to_string(kRecords));
  EXPECT_EQ(batch.TCount(), kRecords);
  EXPECT_EQ(batch.Balance(), "400.00");
}

// 1000 records of 999999999999 sum to 999999999999000. The call must fail with kIndBatchOverflow
// and leave the balance empty.
TEST(TotalsLargeFileTest, SumOverflowFailsInsteadOfWrapping) {
  TempDir dir;
  std::string sale = BuildBatchRecord("VISA", {{"code", "54"}, {"amount", "999999999999"}});
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += sale;
  std::string path = dir.Write("VISA1.ENC", bytes);

  TlrIndeterminateBatch batch;
  batch.setProcessor("VISA");
  EXPECT_FALSE(batch.GetIndBatchTotal(path));
  EXPECT_EQ(batch.GetErrorCode(), kIndBatchOverflow);
  EXPECT_EQ(batch.Balance(), "");
}

// setPath appends a trailing slash only when the path lacks one.
TEST(TlrIndeterminateBatchTest, NewObjectAndStoredProperties) {
  TlrIndeterminateBatch batch;
  EXPECT_EQ(batch.GetErrorCode(), 0);
  EXPECT_EQ(batch.GetErrorDesc(), "");
  EXPECT_EQ(batch.TCount(), 0);
  batch.setPath("/data/product");
  EXPECT_EQ(batch.Path(), "/data/product/");
  batch.setPath("/data/product/");
  EXPECT_EQ(batch.Path(), "/data/product/");
}

}  // namespace
}  // namespace pellmark
