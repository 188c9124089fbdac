// Writes settlement batch files of every record layout for tests and demo
// data. Its layout tables are typed in on their own, apart from the
// program's, so a test that reads builder output through the program's
// tables checks one against the other rather than the code against itself.
#ifndef PELLMARK_TESTING_BATCH_BUILDER_H_
#define PELLMARK_TESTING_BATCH_BUILDER_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::testing {

// Field values of one record. Keys are either a field number ("17") or a
// role name: "code", "amount", "void", "extra" (additional amount),
// "condition" (of the additional amount), "number", "card", "expiry",
// "date", "time", "approval", "txnid", "type", "seq". Role names are placed
// by position and width, field numbers by the width list. Values are
// blank-padded or cut to the field.
using BatchFields = std::map<std::string, std::string>;

// Record length of `processor`'s layout; 0 for a code without one.
int BuilderRecordLength(std::string_view processor);
// Field count and 1-based (position, width) of field n by the width list.
int BuilderFieldCount(std::string_view processor);
int BuilderFieldPosition(std::string_view processor, int field);
int BuilderFieldWidth(std::string_view processor, int field);
// 1-based position and width of a role (0, 0 when the layout lacks it).
std::pair<int, int> BuilderRolePlace(std::string_view processor, std::string_view role);

// One record. An Amex record ends in CR LF unless field 23 is given. An
// unknown field key or processor fails the test (and yields "").
std::string BuildBatchRecord(std::string_view processor, const BatchFields& fields);
// Records one after the other.
std::string BuildBatchFile(std::string_view processor, const std::vector<BatchFields>& records);
// `record` with the layout's void mark written into it.
std::string MarkVoided(std::string_view processor, std::string record);

// One transaction of a sample batch.
struct SampleTxn {
  std::string code;    // as the layout writes it ("54", "5", "05", ...)
  std::string amount;  // decimal text; whole cents for AMEX
  std::string number;  // the transaction Number
  bool voided = false;
};

// The bytes of a batch file of `txns` for `processor`. Card fields carry a
// fixed test pattern. For AMEX the file is plain text: two header records,
// one TAB record per transaction, a TBT and a TFS record, all 200 bytes with
// CR LF.
std::string BuildSampleBatch(std::string_view processor, const std::vector<SampleTxn>& txns);

// The processor codes that have a layout, one per layout family first
// (VISA, NOVA, CES, FDC, NB, FDCN, NPC, GSAR, NDC, TELM, NVUS, AMEX).
const std::vector<std::string>& LayoutProcessors();

}  // namespace pellmark::testing

#endif  // PELLMARK_TESTING_BATCH_BUILDER_H_
