/*
 * Tests the Amex settlement advanced setup dialog. Form_Load loads the settlement record whose
 * index matches gCreditSetup's dial setup, fills the boxes, counts the record's live batch file by
 * its 200-byte records and leaves that file enciphered. OK checks the service ID and descriptor
 * before saving; Cancel marks the opener's record object cancelled and saves nothing. The fixture
 * saves terminal 2's record behind a default record 1 and points the dial setup at 2, so every
 * test works on record 2 and its batch "AMEX2.AMX".
 */
#include "amex/frm_amex_settle_setup.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "platform/vb.h"
#include "settlement/init_encryption.h"
#include "testing/batch_builder.h"
#include "testing/gui/gui_test.h"
#include "testing/memory_scan.h"
#include "testing/keyed_install.h"
#include "testing/product_folder.h"

namespace pellmark {
namespace {

using testing::LabelText;

class AmexSettleSetupTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(testing::InstallKeyed(folder_, state_, 1, testing::KeyedStart::kCardData));
    state_.ProductPath = folder_.product_dir();
    // Terminal 2's record, behind a default record 1.
    TlrAmexSettleSetup record(state_);
    record.setIndex(2);
    record.setPCID("P12");
    record.setInvoiceBatchCode("501");
    record.setUsername("P12");
    record.setPassWord("s3cret");
    record.setHostURL("ftp.example.net");
    record.setRecSeqNumber(42);
    record.setFileSeqNumber(7);
    record.setBatchNumber(12);
    record.setSettlementFileName("AMEX2.AMX");
    record.setDefaultDescriptor("CORNER SHOP");
    ASSERT_TRUE(record.Save());
    state_.gCreditSetup = std::make_shared<TlrCreditSetup>(state_);
    // This index is what makes the dialog load record 2; the settle setup object takes it over, as
    // the first test checks.
    state_.gCreditSetup->TlrAmexDialSetup()->setIndex(2);
    dialog_ = std::make_unique<frmAmexSettleSetup>(state_);
  }
  QLineEdit* Box(const char* name) { return testing::Find<QLineEdit>(dialog_.get(), name); }
  // Labels for the record sequence number, transaction count and total, in that order.
  std::vector<std::string> BatchLabels() {
    return {LabelText(dialog_.get(), "lblSeqNumVal"), LabelText(dialog_.get(), "lblDebitCountVal"),
            LabelText(dialog_.get(), "lblDebitTotalsVal")};
  }
  // Terminal 2's record as it now lies in the file.
  std::unique_ptr<TlrAmexSettleSetup> Stored() {
    auto record = std::make_unique<TlrAmexSettleSetup>(state_);
    record->setIndex(2);
    EXPECT_TRUE(record->Load());
    return record;
  }

  testing::ProductFolder folder_;
  RunState state_;
  std::unique_ptr<frmAmexSettleSetup> dialog_;
};

TEST_F(AmexSettleSetupTest, LoadFillsTheBoxesAndCountsTheLiveBatch) {
  const std::string path = folder_.WriteProductFile(
      "AMEX2.AMX", testing::BuildSampleBatch("AMEX", {{"05", "1000", "1"},
                                                      {"05", "250", "2"},
                                                      {"06", "500", "3"},
                                                      {"05", "9900", "4", true},
                                                      {"07", "300", "5"}}));
  dialog_->Form_Load();
  EXPECT_EQ(dialog_->windowTitle(), "Settlement Advanced Setup");
  EXPECT_EQ(state_.gCreditSetup->TlrAmexSettleSetup()->Index(), 2);
  EXPECT_EQ(Box("txtPCID")->text(), "P12");
  EXPECT_EQ(Box("txtInvoiceBatchCode")->text(), "501");
  EXPECT_EQ(Box("txtURL")->text(), "ftp.example.net");
  EXPECT_EQ(Box("txtFileSeqNum")->text(), "7");
  EXPECT_EQ(Box("txtBatchNum")->text(), "12");
  EXPECT_EQ(Box("txtDescriptor")->text(), "CORNER SHOP");
  // The box shows the stored field with its trailing padding, four spaces after the six letters.
  EXPECT_EQ(Box("txtPassword")->text(), "s3cret    ");
  EXPECT_EQ(Box("txtPassword")->echoMode(), QLineEdit::Password);
  // Count 3 and 7.50: the two "05" sales (1000 + 250) less the "06" credit (500) give 750 cents;
  // the voided sale and the "07" row are left out.
  EXPECT_EQ(BatchLabels(), (std::vector<std::string>{"42", "3", "7.50"}));
  // The live batch lies enciphered afterwards.
  const std::string bytes = folder_.ReadProductFile("AMEX2.AMX");
  // Enciphered lines start "#E", and no plain "TAB" record remains.
  EXPECT_EQ(bytes.substr(0, 2), "#E");
  EXPECT_EQ(bytes.find("TAB"), std::string::npos);
}

// A CR or LF inside a record is part of it: the batch is counted by its
// 200-byte records, and left as found since it could not lie enciphered as
// it reads.
TEST_F(AmexSettleSetupTest, LiveBatchIsCountedByItsRecordsEvenWithAStrayLineEnd) {
  std::string plain = testing::BuildSampleBatch("AMEX", {{"05", "1000", "1"}, {"05", "250", "2"}});
  // Offset 544, i.e. offset 144 of the third record.
  plain[2 * 200 + 144] = '\n';  // inside the first detail record
  folder_.WriteProductFile("AMEX2.AMX", plain);
  dialog_->Form_Load();
  EXPECT_EQ(BatchLabels(), (std::vector<std::string>{"42", "2", "12.50"}));
  // Count 2 and 12.50 (1000 + 250 cents), with the file left byte for byte.
  EXPECT_EQ(folder_.ReadProductFile("AMEX2.AMX"), plain);
}

// The settlement record names a file in the product folder: a name that
// reaches elsewhere is refused before anything is opened.
TEST_F(AmexSettleSetupTest, ASettlementFileNameWithAFolderIsRefused) {
  const std::string victim = "a plain text file\r\n";
  folder_.WriteProductFile("../victim.txt", victim);
  folder_.WriteProductFile("sub/victim.txt", victim);
  // Parent steps in either slash form, a subfolder, and ".." itself are all refused.
  for (const char* name : {"../victim.txt", "..\\victim.txt", "sub/victim.txt", ".."}) {
    SCOPED_TRACE(name);
    TlrAmexSettleSetup record(state_);
    record.setIndex(2);
    ASSERT_TRUE(record.Load());
    record.setSettlementFileName(name);
    ASSERT_TRUE(record.Save());
    Answer(MessageBox::Ok);
    dialog_->Form_Load();
    auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "File Name Error");
    EXPECT_EQ(shown[0].icon, MessageBox::Icon::Critical);
    // Nothing was counted, so the labels keep their defaults, and neither file outside the product
    // folder changed.
    EXPECT_EQ(BatchLabels(), (std::vector<std::string>{"3", "0", "0.00"}));
    EXPECT_EQ(folder_.ReadProductFile("../victim.txt"), victim);
    EXPECT_EQ(folder_.ReadProductFile("sub/victim.txt"), victim);
  }
}

// Enciphered or left plain by the product, the live batch is counted
// without leaving a copy of a card number behind.
TEST_F(AmexSettleSetupTest, CountingTheLiveBatchLeavesNoCopyOfACardNumberInMemory) {
  static constexpr char kCard[] = "378734493671000";
  for (const bool enciphered : {true, false}) {
    SCOPED_TRACE(enciphered);
    // Written by a child, the batch's plain text never lies in this process.
    ASSERT_TRUE(testing::RunInChild([this, enciphered] {
      std::string plain = testing::BuildSampleBatch("AMEX", {{"05", "1000", "1"}, {"05", "250", "2"}});
      for (size_t at = 0; at < plain.size(); at += 200) {
        if (plain.compare(at, 3, "TAB") == 0) plain.replace(at + 11, 15, kCard);
      }
      const std::string path = folder_.WriteProductFile("AMEX2.AMX", plain);
      // Unenciphered passes leave the plain batch exactly as written.
      return !enciphered || state_.card_data().WriteBatchFileEnciphered(path, plain, 200);
    }));
    testing::MemoryNeedle card(kCard);
    ASSERT_EQ(card.CountCopies(), 0u);
    dialog_->Form_Load();
    EXPECT_EQ(BatchLabels(), (std::vector<std::string>{"42", "2", "12.50"}));
    EXPECT_EQ(card.CountCopies(), 0u);
  }
}

TEST_F(AmexSettleSetupTest, NoLiveBatchShowsTheDefaults) {
  // The first pass has no batch file; the second has text shorter than one record. Both leave the
  // defaults.
  for (const char* contents : {"", "one short line"}) {
    if (*contents != '\0') folder_.WriteProductFile("AMEX2.AMX", contents);
    dialog_->Form_Load();
    EXPECT_EQ(BatchLabels(), (std::vector<std::string>{"3", "0", "0.00"}));
  }
}

TEST_F(AmexSettleSetupTest, OkNeedsAServiceIdAndADescriptorBeforeItSaves) {
  struct Case {
    const char* pcid;
    const char* descriptor;
    const char* message;  // nullptr: saved
  };
  // Blank after trimming fails: two spaces for the ID, one space for the descriptor; the third
  // case is saved with its spaces trimmed.
  const Case cases[] = {
      {"  ", "SHOP", "You must enter in a ServiceID/PCID"},
      {"P99", " ", "You must enter a Default Charge Descriptor"},
      {" P99 ", " NEW SHOP ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcid);
    const std::string before = folder_.ReadProductFile("AMXSETTL.TLR");
    dialog_ = std::make_unique<frmAmexSettleSetup>(state_);
    dialog_->Form_Load();
    dialog_->show();
    Box("txtPCID")->setText(c.pcid);
    Box("txtDescriptor")->setText(c.descriptor);
    Box("txtBatchNum")->setText("99999");
    // Padded digits are trimmed and stored as 8.
    Box("txtFileSeqNum")->setText(" 8 ");
    Box("txtPassword")->setText("n3w");
    if (c.message != nullptr) Answer(MessageBox::Ok);
    testing::Click(dialog_.get(), "ExtendedOK");
    if (c.message != nullptr) {
      EXPECT_TRUE(testing::OneBox(TakeShown(), "Attention!", c.message, MessageBox::Icon::Critical));
      EXPECT_TRUE(dialog_->isVisible());
      // A refused OK keeps the dialog open and leaves the file byte for byte.
      EXPECT_EQ(folder_.ReadProductFile("AMXSETTL.TLR"), before);
      continue;
    }
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    auto stored = Stored();
    EXPECT_EQ(Trim(stored->PCID()), "P99");
    EXPECT_EQ(Trim(stored->DefaultDescriptor()), "NEW SHOP");
    EXPECT_EQ(Trim(stored->PassWord()), "n3w");
    EXPECT_EQ(stored->FileSeqNumber(), 8);
    // A number beyond the record's range leaves the stored one.
    EXPECT_EQ(stored->BatchNumber(), 12);
    EXPECT_EQ(Trim(stored->HostURL()), "ftp.example.net");
  }
}

TEST_F(AmexSettleSetupTest, FocusSelectsTheBoxAndLeavingTheServiceIdCopiesIt) {
  dialog_->Form_Load();
  QFocusEvent in(QEvent::FocusIn);
  // Entering a box selects all its text.
  QApplication::sendEvent(Box("txtURL"), &in);
  EXPECT_EQ(Box("txtURL")->selectedText(), "ftp.example.net");

  Box("txtPCID")->setText("ZZ77");
  QFocusEvent out(QEvent::FocusOut);
  // Leaving the service ID box copies its text into the user name box.
  QApplication::sendEvent(Box("txtPCID"), &out);
  EXPECT_EQ(Box("txtUserName")->text(), "ZZ77");
}

TEST_F(AmexSettleSetupTest, CancelMarksTheOpenerCancelledAndSavesNothing) {
  auto opener = std::make_shared<TlrAmexSettleSetup>(state_);
  dialog_->setShowObject(opener);
  dialog_->Form_Load();
  const std::string before = folder_.ReadProductFile("AMXSETTL.TLR");
  Box("txtPCID")->setText("CHANGED");
  testing::Click(dialog_.get(), "ExtendedCancel");
  // Cancel reaches the object given by setShowObject and leaves the file unchanged even after an
  // edit.
  EXPECT_TRUE(opener->Canceled());
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  EXPECT_EQ(folder_.ReadProductFile("AMXSETTL.TLR"), before);
}

TEST_F(AmexSettleSetupTest, RecordTextShowsAsWrittenAndOkWithoutAChangeKeepsEveryByte) {
  auto record = Stored();
  record->setDefaultDescriptor("CAF\xC9 \x80\x81");
  record->setPassWord("p\xE4ss");
  ASSERT_TRUE(record->Save());
  dialog_ = std::make_unique<frmAmexSettleSetup>(state_);
  dialog_->setShowObject(std::make_shared<TlrAmexSettleSetup>(state_));
  dialog_->Form_Load();
  // Each record byte shows as one character: 0xC9 as É, 0x80 as the euro sign and 0x81 as U+0081.
  EXPECT_EQ(Box("txtDescriptor")->text(), QString::fromUtf8("CAF\u00C9 \u20AC\u0081"));
  const std::string before = folder_.ReadProductFile("AMXSETTL.TLR");
  testing::Click(dialog_.get(), "ExtendedOK");
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  // OK with nothing edited maps those characters back to the same bytes, so the file is unchanged.
  EXPECT_EQ(folder_.ReadProductFile("AMXSETTL.TLR"), before);
}

}  // namespace
}  // namespace pellmark
