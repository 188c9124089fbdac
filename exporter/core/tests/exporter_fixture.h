// Test support for the export engine: a recording main window, and a program
// folder with a freshly issued key store and a product database.
#ifndef PELLMARK_EXPORTER_CORE_TESTS_EXPORTER_FIXTURE_H_
#define PELLMARK_EXPORTER_CORE_TESTS_EXPORTER_FIXTURE_H_

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cardprotect/card_data.h"
#include "exporter/core/cls_system.h"
#include "exporter/core/exporter_view.h"
#include "testing/key_store_builder.h"
#include "testing/product_db_builder.h"
#include "testing/temp_dir.h"

namespace pellmark::testing {

// Answers the engine's questions from queues and records what it shows. A
// dialog or question with no queued answer fails the test.
class FakeView : public ExporterView {
 public:
  std::deque<std::string> dialog_answers;
  std::deque<bool> retry_answers;
  std::vector<int> dialogs_shown;
  std::vector<std::string> questions;
  std::vector<std::string> errors;
  bool save_enabled = false;
  std::array<std::string, 5> recent_captions;
  TransactionTree tree;
  std::array<std::vector<std::pair<std::string, bool>>, 3> filters;
  std::array<std::string, 10> labels;
  int label_updates = 0;
  std::map<int, std::string> status;
  int progress_max = -1;
  int progress = -1;
  int yields = 0;
  std::vector<std::string> results_shown;  // RecordCount|TotalAmount at each showing
  clsSystem* engine = nullptr;

  std::string ShowFileDialog(int mode) override {
    dialogs_shown.push_back(mode);
    if (dialog_answers.empty()) {
      ADD_FAILURE() << "unexpected file dialog " << mode;
      return "";
    }
    std::string answer = dialog_answers.front();
    dialog_answers.pop_front();
    return answer;
  }
  bool AskRetryCancel(const std::string& text) override {
    questions.push_back(text);
    if (retry_answers.empty()) {
      ADD_FAILURE() << "unexpected question " << text;
      return false;
    }
    bool answer = retry_answers.front();
    retry_answers.pop_front();
    return answer;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void EnableSave() override { save_enabled = true; }
  void UpdateRecentMenu(const std::array<std::string, 5>& captions) override {
    recent_captions = captions;
  }
  void SetTreeNodes(TransactionTree nodes) override { tree = std::move(nodes); }
  const TransactionTree& TreeNodes() const override { return tree; }
  int FilterItemCount(int list) const override {
    return static_cast<int>(filters[static_cast<size_t>(list - 1)].size());
  }
  std::vector<std::string> CheckedFilterItems(int list) const override {
    std::vector<std::string> out;
    for (const auto& [text, checked] : filters[static_cast<size_t>(list - 1)]) {
      if (checked) out.push_back(text);
    }
    return out;
  }
  void FillFilterList(int list, const std::vector<std::string>& values) override {
    auto& items = filters[static_cast<size_t>(list - 1)];
    items.clear();
    for (const std::string& v : values) items.emplace_back(v, false);
  }
  void SetTransactionData(const std::array<std::string, 10>& l) override {
    labels = l;
    ++label_updates;
  }
  void SetStatusText(int panel, const std::string& text) override { status[panel] = text; }
  void SetProgressRange(int maximum) override { progress_max = maximum; }
  void SetProgressValue(int value) override { progress = value; }
  std::function<void()> on_yield;  // runs inside each Yield, as other events would
  void Yield() override {
    ++yields;
    if (on_yield) on_yield();
  }
  void ShowResults() override {
    results_shown.push_back(engine ? engine->RecordCount() + "|" + engine->TotalAmount() : "");
  }

  // Ticks the filter item with this text.
  void Tick(int list, const std::string& text, bool checked = true) {
    for (auto& item : filters[static_cast<size_t>(list - 1)]) {
      if (item.first == text) item.second = checked;
    }
  }
  std::vector<std::string> FilterTexts(int list) const {
    std::vector<std::string> out;
    for (const auto& item : filters[static_cast<size_t>(list - 1)]) out.push_back(item.first);
    return out;
  }
  std::vector<TreeNode> Nodes() const { return tree.Nodes(); }
  std::vector<std::string> RowTexts() const {
    std::vector<std::string> out;
    for (const TreeNode& n : Nodes()) {
      if (n.tag[0] == 'R') out.push_back(n.text);
    }
    return out;
  }
  // Ticks every node, as a tick of each table node does.
  void TickAll() {
    for (size_t t = 0; t < tree.TableCount(); ++t) {
      tree.SetChecked({t, NodeId::kTableNode}, true);
      tree.SetRowsChecked(t, true);
    }
  }
};

// A program folder with a key store (key 3 current), a product database with
// KeyNum 3, and an engine whose view is a FakeView.
class ExporterFixture : public ::testing::Test {
 protected:
  static constexpr CalendarDate kToday{2026, 12, 15};

  void SetUp() override {
    ASSERT_TRUE(IssueKeyStore(windows_.path(), 3));
    card_ = std::make_unique<CardData>(ReadCardDataConfig(CardDataConfigPath(windows_.path())));
    card_->gKeyManager().setKeyPath(windows_.path() + "/system32");
    db_path_ = app_.File("tlrw.mdb");
    {
      ProductDbBuilder db(db_path_);
      ASSERT_TRUE(db.Insert("System", {{"KeyNum", int64_t{3}}})) << db.error();
    }
    MakeEngine();
  }

  // A new engine over card_, with the filter settings every test starts from.
  void MakeEngine() {
    engine_ = std::make_unique<clsSystem>(*card_, app_.path(), [] { return kToday; });
    view_.engine = engine_.get();
    engine_->setView(&view_);
    engine_->setAppPath(app_.path() + "/");
    engine_->setStartDate("12/01/26");
    engine_->setEndDate("12/31/26");
    engine_->setTxnidMin("0");
    engine_->setTxnidMax("9999999999");
    engine_->setActionCode("*");
    engine_->setProcessor("*");
    engine_->setTID("*");
  }

  // Gives the engine a card-data protection that finds no key store, as on
  // a fresh install; the rows already added keep their enciphered cards.
  void LoseTheKeyStore() {
    engine_.reset();
    card_ = std::make_unique<CardData>(ReadCardDataConfig(CardDataConfigPath(windows_.path())));
    card_->gKeyManager().setKeyPath(app_.File("no-key-store"));
    MakeEngine();
  }

  // The card field as the product stores it: enciphered under key 3.
  std::string Encipher(const std::string& plain) { return card_->EncryptData(plain, 3); }

  // Adds a Trans row (or one of another table); unnamed columns stay Null.
  void AddRow(const DbCells& cells, const std::string& table = "Trans") {
    ProductDbBuilder db(db_path_);
    ASSERT_TRUE(db.Insert(table, cells)) << db.error();
  }

  // `count` Trans rows dated inside the filter, numbered from 0; each row's
  // Street names it, so that its page can be found in the file.
  void AddNumberedRows(int count) {
    ProductDbBuilder db(db_path_);
    ASSERT_TRUE(db.BeginBatch());
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(db.Insert("Trans", {{"Number", std::to_string(i)},
                                      {"TxnID", std::string("1")},
                                      {"Date", std::string("2026-12-02")},
                                      {"Action", int64_t{1}},
                                      {"Processor", std::string("VISA")},
                                      {"Street", "Street " + std::to_string(i) + "."}}));
    }
    ASSERT_TRUE(db.CommitBatch());
  }

  TempDir windows_;
  TempDir app_;
  std::unique_ptr<CardData> card_;
  std::string db_path_;
  FakeView view_;
  std::unique_ptr<clsSystem> engine_;
};

}  // namespace pellmark::testing

#endif  // PELLMARK_EXPORTER_CORE_TESTS_EXPORTER_FIXTURE_H_
