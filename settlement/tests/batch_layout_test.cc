/*
 * Checks each processor's fixed-width batch layout against positions and widths that the test
 * builder states separately. It then checks how a BatchRecord edits bytes under a layout.
 * LayoutForProcessor maps a processor code to a shared layout. BatchRecord holds a record's bytes
 * and writes fields by 1-based number or by role, padding with blanks and cutting to the field's
 * width. The parameterised suite runs over every processor the builder knows, and the plain tests
 * pin lookup rules and editing edge cases on the CES and TELM layouts.
 */
#include "settlement/batch_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "testing/batch_builder.h"

namespace pellmark {
namespace {

using pellmark::testing::BuildBatchRecord;
using pellmark::testing::LayoutProcessors;

// Builder role names and the roles they stand for.
const std::pair<std::string_view, BatchRole> kRoleNames[] = {
    {"code", BatchRole::kCode},
    {"amount", BatchRole::kAmount},
    {"report_amount", BatchRole::kReportAmount},
    {"void", BatchRole::kVoidFlag},
    {"extra", BatchRole::kAdditionalAmount},
    {"condition", BatchRole::kAdditionalCondition},
    {"number", BatchRole::kNumber},
    {"card", BatchRole::kCardNumber},
    {"expiry", BatchRole::kExpiryDate},
    {"date", BatchRole::kDate},
    {"time", BatchRole::kTime},
    {"approval", BatchRole::kApprovalCode},
    {"grid_approval", BatchRole::kGridApproval},
    {"txnid", BatchRole::kTxnId},
    {"type", BatchRole::kRecordType},
    {"seq", BatchRole::kSequenceNumber},
};

// A record whose every byte differs from its neighbours', so a misplaced
// field or a stray write shows.
std::string Patterned(int length) {
  std::string bytes(static_cast<size_t>(length), ' ');
  // Bytes run upward from '!' and repeat every 90 positions, so adjacent bytes always differ and
  // any shifted field changes the comparison.
  for (int i = 0; i < length; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>('!' + i % 90);
  return bytes;
}

class LayoutPerProcessor : public ::testing::TestWithParam<std::string> {};

TEST_P(LayoutPerProcessor, MatchesTheIndependentlyTypedLayout) {
  const std::string& processor = GetParam();
  const BatchLayout* layout = LayoutForProcessor(processor);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->record_length(), pellmark::testing::BuilderRecordLength(processor));
  ASSERT_EQ(layout->field_count(), pellmark::testing::BuilderFieldCount(processor));
  int last = layout->field_count();
  // Positions are 1-based and inclusive, so the last field's start plus its width minus one must
  // land exactly on the record length; a gap or overlap at the end fails here.
  EXPECT_EQ(layout->Position(last) + layout->Width(last) - 1, layout->record_length())
      << "widths do not fill the record";
  for (int field = 1; field <= last; ++field) {
    EXPECT_EQ(layout->Position(field), pellmark::testing::BuilderFieldPosition(processor, field))
        << "field " << field;
    EXPECT_EQ(layout->Width(field), pellmark::testing::BuilderFieldWidth(processor, field))
        << "field " << field;
  }
  // Role places as stated, against the fields the table names for them.
  for (const auto& [name, role] : kRoleNames) {
    auto [position, width] = pellmark::testing::BuilderRolePlace(processor, name);
    int field = layout->FieldOf(role);
    // A builder width of zero means the processor has no field for that role, so FieldOf is not
    // checked; otherwise FieldOf must give a field other than 0, at the builder's stated place.
    if (width == 0) continue;
    ASSERT_NE(field, 0) << name;
    EXPECT_EQ(layout->Position(field), position) << name;
    EXPECT_EQ(layout->Width(field), width) << name;
  }
}

TEST_P(LayoutPerProcessor, VoidMarkWritesOnlyItsFieldsBlankPadded) {
  const std::string& processor = GetParam();
  const BatchLayout& layout = *LayoutForProcessor(processor);
  std::string original = Patterned(layout.record_length());
  BatchRecord record(layout, original);
  EXPECT_FALSE(record.HasVoidMark());
  record.ApplyVoidMark();
  EXPECT_TRUE(record.HasVoidMark());
  // The builder's own voiding of the same patterned record is the reference, so every byte outside
  // the void fields must come back unchanged.
  EXPECT_EQ(record.bytes(), pellmark::testing::MarkVoided(processor, original));
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, LayoutPerProcessor, ::testing::ValuesIn(LayoutProcessors()));

TEST(BatchLayoutTest, ProcessorCodesAreComparedExactly) {
  const BatchLayout* visa = LayoutForProcessor("VISA");
  ASSERT_NE(visa, nullptr);
  for (std::string_view family : {"FTMS", "MVRK", "LYNK", "IPGS", "MPS", "FHAW", "HPTS"}) {
    // These codes share the VISA layout object itself, which the pointer comparison checks.
    EXPECT_EQ(LayoutForProcessor(family), visa) << family;
  }
  for (std::string_view none : {"visa", "", "VISA ", "AB.EN", "AMX", "Amex"}) {
    // Lookup is case-sensitive and does not trim, so lower case, a trailing blank and unknown
    // codes all give null.
    EXPECT_EQ(LayoutForProcessor(none), nullptr) << "'" << none << "'";
  }
  EXPECT_EQ(AllBatchLayouts().size(), 12u);
}

TEST(BatchLayoutTest, SetFieldPadsCutsAndKeepsOtherBytes) {
  const BatchLayout& ces = *LayoutForProcessor("CES");
  std::string original = Patterned(ces.record_length());
  BatchRecord record(ces, original);
  ASSERT_TRUE(record.SetField(6, "0.00"));
  // Field 6 on CES is nine bytes wide: "0.00" is kept and followed by five blanks.
  EXPECT_EQ(record.Field(6), "0.00     ");
  ASSERT_TRUE(record.SetField(BatchRole::kCode, "31X"));
  // The code field is two bytes wide, so a longer value is cut rather than refused.
  EXPECT_EQ(record.Field(2), "31");
  // Field numbers run from 1 to field_count, so 0 and field_count + 1 are both refused.
  EXPECT_FALSE(record.SetField(0, "x"));
  EXPECT_FALSE(record.SetField(ces.field_count() + 1, "x"));
  EXPECT_FALSE(record.SetField(BatchRole::kVoidFlag, "V"));  // CES has no void flag
  EXPECT_EQ(record.bytes().size(), original.size());
  for (int field = 1; field <= ces.field_count(); ++field) {
    if (field == 2 || field == 6) continue;
    EXPECT_EQ(record.Field(field), ces.Field(original, field)) << field;
  }
}

TEST(BatchLayoutTest, ShortBytesArePaddedToARecord) {
  const BatchLayout& telm = *LayoutForProcessor("TELM");
  BatchRecord record(telm, "xy");
  // TELM records are 256 bytes, so the two given bytes are followed by 254 blanks.
  EXPECT_EQ(record.bytes(), "xy" + std::string(254, ' '));
  EXPECT_EQ(telm.Field("xy", 20), "");  // a field past a short record's end
}

}  // namespace
}  // namespace pellmark
