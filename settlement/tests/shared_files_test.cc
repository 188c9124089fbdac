// The setup records, batch records and settings under what a second program
// in the same folder does: links, full disks, locks and a process killed in
// the middle of a rewrite.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "platform/file_ops.h"
#include "platform/profile.h"
#include "settlement/amex_dial_setup.h"
#include "settlement/amex_settle_setup.h"
#include "settlement/batch_file.h"
#include "settlement/credit_setup.h"
#include "settlement/tests/setup_fixture.h"
#include "testing/batch_builder.h"
#include "testing/temp_dir.h"

namespace pellmark {
namespace {

using namespace std::chrono_literals;

// Load and Save of one kind of setup record, on record 3.
struct SetupKind {
  // Name of the setup file in the product folder, used for the links and existence checks below.
  const char* file_name;
  // Bytes in one record; the full-disk test writes exactly one record of this length.
  int64_t record_length;
  // Loads (save false) or saves record 3 of this kind and returns whether that worked.
  std::function<bool(const RunState&, bool save)> run;
};

template <typename Record>
bool LoadOrSave(const RunState& state, bool save) {
  // A fresh record on the given state, pointed at record 3 before the load or save.
  Record record(state);
  record.setIndex(3);
  return save ? record.Save() : record.Load();
}

// One entry per setup record kind; each test below runs its checks on all three.
const SetupKind kSetupKinds[] = {
    {kCreditSetupFileName, kCreditSetupRecordLength, LoadOrSave<TlrCreditSetup>},
    {kAmexDialFileName, kAmexDialRecordLength, LoadOrSave<TlrAmexDialSetup>},
    {kAmexSettleFileName, kAmexSettleRecordLength, LoadOrSave<TlrAmexSettleSetup>},
};

class SharedFilesTest : public SetupFixture {};

TEST_F(SharedFilesTest, SetupRecordsAreNotWrittenThroughLinksOutOfTheFolder) {
  testing::TempDir outside;
  const std::string kept(300, 'k');
  for (const SetupKind& kind : kSetupKinds) {
    SCOPED_TRACE(kind.file_name);
    const std::string link = state_.ProductPath + kind.file_name;
    // First a link to a file that does not exist: neither call may follow it and create that file
    // outside the folder.
    ASSERT_EQ(::symlink(outside.File("missing").c_str(), link.c_str()), 0);
    EXPECT_FALSE(kind.run(state_, false));
    EXPECT_FALSE(kind.run(state_, true));
    EXPECT_FALSE(outside.Exists("missing"));

    // Then a link to an existing 300-byte file outside: both calls fail and its bytes stay as they
    // were.
    const std::string victim = outside.Write(kind.file_name, kept);
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_FALSE(kind.run(state_, false));
    EXPECT_FALSE(kind.run(state_, true));
    EXPECT_EQ(outside.Read(kind.file_name), kept);
  }
}

TEST_F(SharedFilesTest, FullDiskLeavesNoFileAndReportsFailure) {
  // Makes writes fail as on a full disk; the previous setting is returned and put back below.
  const bool old = SetWriteFailureForTesting(true);
  for (const SetupKind& kind : kSetupKinds) {
    SCOPED_TRACE(kind.file_name);
    // A load with no file fails and does not create an empty one.
    EXPECT_FALSE(kind.run(state_, false));
    EXPECT_FALSE(folder_.ProductFileExists(kind.file_name));
    const std::string one_record(static_cast<size_t>(kind.record_length), '1');
    folder_.WriteProductFile(kind.file_name, one_record);
    // A failed save leaves the existing one-record file unchanged, byte for byte.
    EXPECT_FALSE(kind.run(state_, true));
    EXPECT_EQ(Product(kind.file_name), one_record);
  }
  SetWriteFailureForTesting(old);
  // With writes working again, each save succeeds on the file the loop left.
  for (const SetupKind& kind : kSetupKinds) EXPECT_TRUE(kind.run(state_, true)) << kind.file_name;
}

TEST_F(SharedFilesTest, RecordRewriteWaitsForTheLockHolder) {
  const BatchLayout& layout = *LayoutForProcessor("VISA");
  const std::string path = folder_.WriteProductFile("VISA1.ENC", std::string(2 * layout.record_length(), 'a'));
  BatchRecord record(layout, std::string(layout.record_length(), 'v'));
  FileLock holder;
  // Another holder takes the lock on the batch file first and keeps it for 150 ms.
  ASSERT_EQ(holder.Acquire(path), kVbOk);
  std::thread release([&] {
    std::this_thread::sleep_for(150ms);
    holder.Release();
  });
  const auto start = std::chrono::steady_clock::now();
  // Record numbers count from 1, so record 2 is the second block of 'a'; the call finishes only
  // after the holder lets go, as the elapsed time shows.
  EXPECT_EQ(RewriteBatchRecord(path, 2, record), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
  release.join();
  EXPECT_EQ(Product("VISA1.ENC"), std::string(layout.record_length(), 'a') + std::string(layout.record_length(), 'v'));
}

// A child rewrites the file again and again, alternating two versions, and is
// killed at a random moment once it has finished its first rewrite; the file
// must then hold one version whole, and no temporary file may stay once the
// next replacement in the folder ran.
class CrashTest : public SetupFixture {
 protected:
  // rewrite(v) writes version v, with 0 giving first and 1 giving second; the file must hold first
  // before the kills start.
  void KillWhileRewriting(const std::string& file, const std::function<void(int)>& rewrite,
                          const std::string& first, const std::string& second) {
    rewrite(0);
    ASSERT_EQ(folder_.ReadProductFile(file), first);
    // A fixed seed, so the kill delays repeat from run to run.
    std::mt19937 random(20261217);
    for (int kill = 0; kill < kKills; ++kill) {
      int done[2];
      // The child writes one byte into this pipe after its first rewrite, so the parent kills only
      // a child that has finished one.
      ASSERT_EQ(::pipe(done), 0);
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(done[0]);
        for (int i = 1;; ++i) {
          // i starts at 1, so the child writes second, then first, then second again, until it is
          // killed.
          rewrite(i % 2);
          // If the byte cannot be written the child exits, the parent reads end of file and the
          // started check fails.
          if (i == 1 && ::write(done[1], "1", 1) != 1) ::_exit(1);
        }
      }
      ::close(done[1]);
      char byte = 0;
      // A child that died before writing leaves no write end open, so read returns 0 instead of
      // blocking.
      const bool started = ::read(done[0], &byte, 1) == 1;
      ::close(done[0]);
      // The kill lands at a random point up to 8 ms into the later rewrites.
      if (started) std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
      ::kill(child, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      // Checked only after the child is killed and reaped, so a failed assert leaves no child
      // running.
      ASSERT_TRUE(started) << "the child finished no rewrite";
      const std::string now = folder_.ReadProductFile(file);
      ASSERT_TRUE(now == first || now == second) << "kill " << kill << ": " << now.size() << " bytes";
      // A whole-file replacement of another file in the folder; after it, no temporary file
      // starting with .pellmark- may remain.
      ASSERT_EQ(ReplaceWholeFile(state_.ProductPath + "probe", "x"), kVbOk);
      for (const std::string& name : ListFolder(state_.ProductPath)) {
        ASSERT_EQ(name.rfind(".pellmark-", 0), std::string::npos) << "kill " << kill << " left " << name;
      }
    }
  }

  static constexpr int kKills = 12;
};

TEST_F(CrashTest, WholeFileReplacement) {
  // Different lengths, so a file left part old and part new shows up in its size.
  const std::string first(20000, 'a');
  const std::string second(30000, 'b');
  KillWhileRewriting(
      "AMEX1.AMX", [&](int v) { ReplaceWholeFile(state_.ProductPath + "AMEX1.AMX", v == 0 ? first : second); },
      first, second);
}

TEST_F(CrashTest, SettingsWrite) {
  const std::string path = state_.ProductPath + "Crash.ini";
  const std::string values[] = {std::string(3000, 'a'), std::string(5000, 'b')};
  // The settings writer is expected to write the section and key as two lines ending in CR LF.
  KillWhileRewriting(
      "Crash.ini", [&](int v) { WritePrivateProfileString("S", "K", values[v], path); },
      "[S]\r\nK=" + values[0] + "\r\n", "[S]\r\nK=" + values[1] + "\r\n");
}

TEST_F(CrashTest, SetupRecordSave) {
  auto save = [&](int v) {
    TlrAmexSettleSetup record(state_);
    record.setIndex(3);
    record.setPCID(v == 0 ? "FIRST" : "SECOND");
    record.Save();
  };
  // The second version is saved first, so the file holds first when KillWhileRewriting begins, and
  // the bytes of both versions are captured for comparison.
  save(1);
  const std::string second = Product(kAmexSettleFileName);
  save(0);
  const std::string first = Product(kAmexSettleFileName);
  ASSERT_NE(first, second);
  KillWhileRewriting(kAmexSettleFileName, save, first, second);
}

}  // namespace
}  // namespace pellmark
