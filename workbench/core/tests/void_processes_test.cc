// Batch files rewritten by more than one process: two instances voiding one
// Amex batch, and processes killed in the middle of a card-data rewrite.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "platform/vb.h"
#include "settlement/dbio.h"
#include "settlement/void_journal.h"
#include "testing/batch_builder.h"
#include "workbench/core/tests/details_fixture.h"
#include "workbench/core/void_transactions.h"

namespace pellmark {
namespace {

using testing::DbCell;
using testing::SampleTxn;

constexpr int kSales = 40;

std::vector<SampleTxn> Sales() {
  std::vector<SampleTxn> txns;
  for (int i = 1; i <= kSales; ++i) txns.push_back({"05", std::to_string(i * 100), std::to_string(800 + i)});
  return txns;
}

class VoidProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_.Install();
    card_data_ = std::make_unique<CardData>();
    install_.Key(*card_data_);
    std::vector<std::string> numbers;
    for (const SampleTxn& txn : Sales()) numbers.push_back(txn.number);
    install_.WriteDatabase(numbers);
    path_ = install_.product_dir() + "AMEX1.AMX";
    plain_ = testing::BuildSampleBatch("AMEX", Sales());
    ASSERT_TRUE(card_data_->WriteBatchFileEnciphered(path_, plain_));
  }

  // Runs `work` in a child process; its exit status is 0 when it succeeded.
  static pid_t Spawn(const std::function<bool()>& work) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work() ? 0 : 1);
    return child;
  }
  static int Wait(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Deciphered() {
    std::string plain;
    EXPECT_TRUE(card_data_->ReadBatchFileDeciphered(path_, &plain));
    return plain;
  }
  // Nothing but the batch and the database in the product folder. The
  // database's own rollback journal may stay when a kill cut a transaction
  // short: the engine rolls it back or ignores it, and it is not ours.
  void ExpectNoLeftovers(int kill) {
    std::vector<std::string> names = ListFolder(install_.product_dir());
    std::erase(names, "tlrw.mdb-journal");
    EXPECT_EQ(names, (std::vector<std::string>{"AMEX1.AMX", "tlrw.mdb"})) << "kill " << kill;
  }

  testing::DetailsInstall install_;
  std::unique_ptr<CardData> card_data_;
  std::string path_;
  std::string plain_;
};

// Each instance reads the whole deciphered file and writes it back; without
// the lock and the identity check half of the voids went missing.
TEST_F(VoidProcessesTest, TwoInstancesVoidingOneAmexBatchLoseNoVoid) {
  auto instance = [this](int parity) {
    return [this, parity] {
      CardData card_data;
      if (!InitEncryption(card_data).empty()) return false;
      bool all = true;
      for (int i = 1 + parity; i <= kSales; i += 2) {
        // A file reported busy is no lost void: the clerk voids again.
        VoidResult result;
        for (int attempt = 0; attempt < 5; ++attempt) {
          BatchVoider voider(&card_data, install_.product_dir(), path_, "AMEX");
          result = voider.VoidBatchRecords({std::to_string(800 + i)})[0];
          if (result.file_error != kVbFileAlreadyOpen) break;
        }
        all = result.outcome == VoidOutcome::kVoided && all;
      }
      return all;
    };
  };
  const pid_t odd = Spawn(instance(0));
  const pid_t even = Spawn(instance(1));
  EXPECT_EQ(Wait(odd), 0);
  EXPECT_EQ(Wait(even), 0);

  std::string expected = plain_;
  for (int k = 0; k < kSales; ++k) {
    const size_t at = static_cast<size_t>(k + 2) * 200;  // after the two headers
    expected.replace(at, 200, testing::MarkVoided("AMEX", expected.substr(at, 200)));
  }
  EXPECT_EQ(Deciphered(), expected);
  for (const SampleTxn& txn : Sales()) {
    EXPECT_EQ(install_.Status(txn.number), std::vector<DbCell>{std::string("V")}) << txn.number;
  }
  EXPECT_TRUE(install_.EncipheredAtRest("AMEX1.AMX"));
}

// The payment product appends records to the batch while Amex voids
// rewrite it: every appended record is still there afterwards, for a void
// either sees it or refuses to replace the file it did not see.
TEST_F(VoidProcessesTest, RecordsAppendedDuringVoidsAreKept) {
  constexpr int kAppends = 100;
  auto appended = [](int i) { return std::to_string(9000 + i); };
  const pid_t product = Spawn([&] {
    for (int i = 0; i < kAppends; ++i) {
      std::string record = testing::BuildSampleBatch("AMEX", {{"05", "100", appended(i)}});
      record = record.substr(2 * 200, 200);  // its TAB record alone
      const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0 || ::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size())) return false;
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(12));
    }
    return true;
  });
  int voided = 0;
  for (int round = 0; ::waitpid(product, nullptr, WNOHANG) == 0; ++round) {
    const std::string number = std::to_string(801 + round % kSales);
    if (BatchVoider(card_data_.get(), install_.product_dir(), path_, "AMEX").VoidBatchRecords({number})[0].outcome ==
        VoidOutcome::kVoided) {
      ++voided;
    }
  }
  EXPECT_GT(voided, 0);
  const std::string plain = Deciphered();
  std::set<std::string> numbers;
  for (size_t at = 0; at + 200 <= plain.size(); at += 200) numbers.insert(Trim(plain.substr(at + 70, 9)));
  int lost = 0;
  for (int i = 0; i < kAppends; ++i) lost += numbers.count(appended(i)) == 0 ? 1 : 0;
  EXPECT_EQ(lost, 0);
}

// A child rewrites the batch again and again and is killed at a random
// moment: the file is then one whole version, never a part of one, and no
// temporary file stays behind.
TEST_F(VoidProcessesTest, AKilledRewriteLeavesTheOldOrTheNewFile) {
  const std::string enciphered = install_.folder().ReadProductFile("AMEX1.AMX");
  std::string voided = plain_;
  voided.replace(2 * 200, 200, testing::MarkVoided("AMEX", voided.substr(2 * 200, 200)));
  struct Case {
    const char* name;
    // Turns the file from one version into the other, again and again.
    std::function<void(CardData&, int)> rewrite;
    std::vector<std::string> versions;  // deciphered, as the file may hold them
  };
  const Case cases[] = {
      {"batch encipher and decipher",
       [this](CardData& card_data, int i) {
         i % 2 == 0 ? card_data.DecryptBatchFile(path_) : card_data.EncryptBatchFile(path_);
       },
       {plain_}},
      {"Amex void",
       [this, voided](CardData& card_data, int i) {
         if (i % 2 == 1) {
           BatchVoider(&card_data, install_.product_dir(), path_, "AMEX").VoidBatchRecords({"801"});
         } else {
           card_data.WriteBatchFileEnciphered(path_, plain_);
         }
       },
       {plain_, voided}},
  };
  std::mt19937 random(20261217);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install_.folder().WriteProductFile("AMEX1.AMX", enciphered);
    for (int kill = 0; kill < 12; ++kill) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        CardData card_data;
        if (InitEncryption(card_data).empty()) {
          for (int i = 0;; ++i) c.rewrite(card_data, i);
        }
        ::_exit(1);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
      ::kill(child, SIGKILL);
      ASSERT_EQ(Wait(child), -1);
      // The next reader settles what a killed void left.
      ASSERT_TRUE(ResolveInterruptedVoid(path_, card_data_.get()).ok()) << "kill " << kill;
      const std::string now = Deciphered();
      EXPECT_NE(std::find(c.versions.begin(), c.versions.end(), now), c.versions.end())
          << "kill " << kill << ": " << now.size() << " bytes";
      // The next replacement in the folder clears what a killed one left;
      // the database stays readable after a transaction the kill cut short.
      ASSERT_TRUE(card_data_->WriteBatchFileEnciphered(path_, now));
      DbError error;
      GetTransField(install_.product_dir(), "801", kFieldStatus, &error);
      EXPECT_TRUE(error.ok()) << "kill " << kill << ": " << error.description;
      ExpectNoLeftovers(kill);
    }
  }
}

}  // namespace
}  // namespace pellmark
