// A void killed at each of its steps: the next reader of the batch puts the
// file and the database back in agreement, record for record, through the
// void journal, and loses no record, not even one another process appended
// while the void ran.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTableView>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/vb.h"
#include "settlement/batch_layout.h"
#include "settlement/init_encryption.h"
#include "settlement/run_state.h"
#include "settlement/void_journal.h"
#include "testing/db_lock_holder.h"
#include "testing/batch_builder.h"
#include "testing/gui/gui_test.h"
#include "workbench/core/batch_file_names.h"
#include "workbench/frm_batch_details.h"
#include "workbench/frm_file.h"
#include "workbench/core/tests/details_fixture.h"
#include "workbench/core/void_transactions.h"

namespace pellmark {
namespace {

using testing::DbCell;
using testing::SampleTxn;

// Far enough apart that each mark is a stretch of its own.
constexpr int kEvery = 10;
constexpr char kAppended[] = "990001";

struct Batch {
  const char* processor;
  const char* file;
  int transactions;
  int headers;  // records before the first transaction
  std::vector<VoidStep> steps;
};

const Batch kVisa = {"VISA", "VISA1.ENC", 200, 0,
                     {VoidStep::kJournalWritten, VoidStep::kJournalSynced, VoidStep::kFirstMarkWritten,
                      VoidStep::kHalfMarksWritten, VoidStep::kFileSynced, VoidStep::kBeforeCommit,
                      VoidStep::kAfterCommit}};
const Batch kAmex = {"AMEX", "AMEX1.AMX", 60, 2,
                     {VoidStep::kJournalWritten, VoidStep::kJournalSynced, VoidStep::kFileRenamed,
                      VoidStep::kBeforeCommit, VoidStep::kAfterCommit}};

std::string NumberOf(int k) { return std::to_string(500000 + k); }

class VoidCrashTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    install_.Install();
    install_.Key(state_.card_data());
  }

  std::string Path() const { return install_.product_dir() + batch_->file; }
  bool IsAmex() const { return std::string(batch_->processor) == "AMEX"; }
  const BatchLayout& Layout() const { return *LayoutForProcessor(batch_->processor); }

  // A fresh batch and database; the Number of the record appended later is
  // in the database already.
  void Write(const Batch& batch) {
    batch_ = &batch;
    std::filesystem::remove(install_.db_path());
    std::vector<SampleTxn> txns;
    std::vector<std::string> numbers = {kAppended};
    for (int k = 1; k <= batch.transactions; ++k) {
      txns.push_back({IsAmex() ? "05" : "54", IsAmex() ? "1234" : "12.34", NumberOf(k)});
      numbers.push_back(NumberOf(k));
    }
    install_.WriteDatabase(numbers);
    const std::string bytes = testing::BuildSampleBatch(batch.processor, txns);
    if (IsAmex()) {
      ASSERT_TRUE(state_.card_data().WriteBatchFileEnciphered(Path(), bytes));
    } else {
      install_.folder().WriteProductFile(batch.file, bytes);
    }
    records_ = static_cast<int>(bytes.size()) / Layout().record_length();
  }

  // The marked rows: every kEvery-th transaction, bottom-up.
  void Marked(std::vector<std::string>* numbers, std::vector<int64_t>* places) const {
    for (int k = batch_->transactions; k >= 1; k -= kEvery) {
      numbers->push_back(NumberOf(k));
      places->push_back(k + batch_->headers);
    }
  }

  // Starts a void in a child that stops at `step`; the child's pid once it
  // is there, or -1 when it ended without reaching it.
  pid_t VoidStoppedAt(VoidStep step) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      CardData card_data;
      if (!InitEncryption(card_data).empty()) ::_exit(2);
      SetVoidStepHookForTesting([&](VoidStep reached) {
        if (reached != step) return;
        const char c = 1;
        if (::write(ready[1], &c, 1) != 1) ::_exit(2);
        for (;;) ::pause();
      });
      std::vector<std::string> numbers;
      std::vector<int64_t> places;
      Marked(&numbers, &places);
      BatchVoider(&card_data, install_.product_dir(), Path(), batch_->processor).VoidBatchRecords(numbers, places);
      ::_exit(3);
    }
    ::close(ready[1]);
    pollfd wait = {ready[0], POLLIN, 0};
    char c = 0;
    const bool there = ::poll(&wait, 1, 30000) == 1 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    if (!there) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      return -1;
    }
    return child;
  }

  // What the payment product does meanwhile: one more transaction appended.
  void Append() {
    std::string record = testing::BuildSampleBatch(batch_->processor, {{IsAmex() ? "05" : "54", "100", kAppended}});
    record = record.substr(static_cast<size_t>(batch_->headers * Layout().record_length()),
                           static_cast<size_t>(Layout().record_length()));
    const int fd = ::open(Path().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, record.data(), record.size()), static_cast<ssize_t>(record.size()));
    ::close(fd);
  }

  static void Kill(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
  }

  std::vector<std::string> Journals() const {
    std::vector<std::string> found;
    for (const std::string& name : ListFolder(install_.product_dir())) {
      if (IsVoidJournalName(name)) found.push_back(name);
    }
    return found;
  }

  // The batch as a reader sees it: deciphered records.
  std::string Records() {
    std::string bytes;
    if (IsAmex()) {
      EXPECT_TRUE(state_.card_data().ReadBatchFileDeciphered(Path(), &bytes, nullptr, 200));
    } else {
      bytes = install_.folder().ReadProductFile(batch_->file);
    }
    return bytes;
  }

  // File and database agree on every transaction record; the appended one
  // is there and live. Gives how many records are voided.
  int ExpectAgreement() {
    const std::string bytes = Records();
    const size_t length = static_cast<size_t>(Layout().record_length());
    EXPECT_EQ(bytes.size(), static_cast<size_t>(records_ + 1) * length);
    int voided = 0;
    for (int k = 1; k <= batch_->transactions; ++k) {
      const BatchRecord record(Layout(), std::string_view(bytes).substr(static_cast<size_t>(k + batch_->headers - 1) * length, length));
      const bool in_file = record.HasVoidMark();
      const bool in_db = install_.Status(NumberOf(k)) == std::vector<DbCell>{std::string("V")};
      EXPECT_EQ(in_file, in_db) << "record of " << NumberOf(k);
      voided += in_file ? 1 : 0;
    }
    const BatchRecord last(Layout(), std::string_view(bytes).substr(bytes.size() - length));
    EXPECT_EQ(Trim(last.Field(BatchRole::kNumber)), kAppended);
    EXPECT_FALSE(last.HasVoidMark());
    return voided;
  }

  // Kills a void at each step, then opens the batch as the details window
  // does and checks what it finds.
  void KillAtEachStep(const Batch& batch) {
    const int marked = (batch.transactions + kEvery - 1) / kEvery;
    for (VoidStep step : batch.steps) {
      SCOPED_TRACE("step " + std::to_string(static_cast<int>(step)));
      Write(batch);
      const pid_t child = VoidStoppedAt(step);
      ASSERT_GT(child, 0) << "the void never reached the step";
      Append();
      Kill(child);
      if (step != VoidStep::kJournalWritten) {
        EXPECT_EQ(Journals().size(), 1u);
      }

      frmBatchDetails window(state_);
      ASSERT_TRUE(window.FillBatchData(Path()));
      EXPECT_TRUE(Journals().empty());
      const int voided = ExpectAgreement();
      EXPECT_EQ(voided, step == VoidStep::kAfterCommit ? marked : 0);
      // The grid shows what is live, the appended record included.
      EXPECT_EQ(testing::Find<QTableView>(&window, "BatchGrid")->model()->rowCount(), batch.transactions - voided + 1);
    }
  }

  testing::DetailsInstall install_;
  RunState state_;
  const Batch* batch_ = nullptr;
  int records_ = 0;
};

TEST_F(VoidCrashTest, AVisaVoidKilledAtAnyStepIsPutRightByTheNextReader) { KillAtEachStep(kVisa); }

TEST_F(VoidCrashTest, AnAmexVoidKilledAtAnyStepIsPutRightByTheNextReader) { KillAtEachStep(kAmex); }

// While the void runs, its journal is durable, private, listed nowhere, and
// holds no plain card number; a reader meanwhile waits and then leaves the
// live void alone, even after the Amex file was replaced under its lock.
TEST_F(VoidCrashTest, ALiveVoidsJournalIsPrivateAndLeftAlone) {
  Write(kAmex);
  const std::string card = "37" + std::string("1000000000001");  // the first sale's test card
  const pid_t child = VoidStoppedAt(VoidStep::kFileRenamed);
  ASSERT_GT(child, 0);
  const std::vector<std::string> journals = Journals();
  ASSERT_EQ(journals.size(), 1u);
  const std::string path = install_.product_dir() + journals[0];
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  for (const char* mark : {".ENC", ".TLQ", ".AMX", "AMX", ".TLR"}) {
    for (const std::string& listed : ListBatchFiles(install_.product_dir(), mark, false).names) {
      EXPECT_FALSE(IsVoidJournalName(listed)) << mark;
    }
  }
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, &bytes));
  EXPECT_EQ(bytes.find(card), std::string::npos);
  Append();

  const VoidResolution busy = ResolveInterruptedVoid(Path(), &state_.card_data());
  EXPECT_EQ(busy.file_error, kVbFileAlreadyOpen);
  EXPECT_EQ(Journals().size(), 1u);
  Kill(child);
  EXPECT_TRUE(ResolveInterruptedVoid(Path(), &state_.card_data()).ok());
  EXPECT_TRUE(Journals().empty());
  EXPECT_EQ(ExpectAgreement(), 0);
}

// A journal that cannot be resolved now (the database locked longer than a
// reader waits) stays, and the command that met it opens nothing and names
// the batch; once the database is free the next command resolves it.
TEST_F(VoidCrashTest, AJournalThatCannotBeResolvedNowStopsTheReaderAndStays) {
  Write(kVisa);
  const pid_t child = VoidStoppedAt(VoidStep::kFileSynced);
  ASSERT_GT(child, 0);
  Append();
  Kill(child);
  {
    testing::DbLockHolder product(install_.db_path(), 0);
    ASSERT_TRUE(product.locked()) << product.error();
    frmBatchDetails window(state_);
    ExpectBox();
    EXPECT_FALSE(window.FillBatchData(Path()));
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Batch File Error");
    EXPECT_NE(shown[0].text.toStdString().find(Path()), std::string::npos) << shown[0].text.toStdString();
    EXPECT_EQ(shown[0].icon, MessageBox::Icon::Critical);
    EXPECT_EQ(Journals().size(), 1u);
  }
  frmBatchDetails window(state_);
  ASSERT_TRUE(window.FillBatchData(Path()));
  EXPECT_TRUE(Journals().empty());
  EXPECT_EQ(ExpectAgreement(), 0);
}

// A journal cut short never became durable, so its void never touched the
// batch: the next reader drops it and leaves the batch as it is.
TEST_F(VoidCrashTest, AJournalCutShortIsDropped) {
  Write(kVisa);
  const std::string before = install_.folder().ReadProductFile(kVisa.file);
  const pid_t child = VoidStoppedAt(VoidStep::kJournalSynced);
  ASSERT_GT(child, 0);
  Kill(child);
  ASSERT_EQ(Journals().size(), 1u);
  const std::string journal = install_.product_dir() + Journals()[0];
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(journal, &bytes));
  ASSERT_EQ(::truncate(journal.c_str(), static_cast<off_t>(bytes.size() / 2)), 0);
  EXPECT_TRUE(ResolveInterruptedVoid(Path(), &state_.card_data()).ok());
  EXPECT_TRUE(Journals().empty());
  EXPECT_EQ(install_.folder().ReadProductFile(kVisa.file), before);
}

// Corvane's start, listing the product folder, resolves every journal in it.
TEST_F(VoidCrashTest, ListingTheFolderResolvesItsJournals) {
  Write(kVisa);
  const pid_t child = VoidStoppedAt(VoidStep::kHalfMarksWritten);
  ASSERT_GT(child, 0);
  Append();
  Kill(child);
  ASSERT_EQ(Journals().size(), 1u);
  frmFile main(state_);
  main.Form_Load();
  EXPECT_TRUE(Journals().empty());
  EXPECT_EQ(ExpectAgreement(), 0);
}

}  // namespace
}  // namespace pellmark
