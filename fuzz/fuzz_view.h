// A main window for the export engine that shows nothing: its filter lists
// hold what a target puts there, every other call is passed over.
#ifndef PELLMARK_FUZZ_FUZZ_VIEW_H_
#define PELLMARK_FUZZ_FUZZ_VIEW_H_

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "exporter/core/exporter_view.h"

namespace pellmark::fuzz {

class SilentView : public ExporterView {
 public:
  // The ticked items of filter lists 1 to 3.
  std::array<std::vector<std::string>, 3> checked;

  std::string ShowFileDialog(int) override { return ""; }
  bool AskRetryCancel(const std::string&) override { return false; }
  void ShowError(const std::string&) override {}
  void EnableSave() override {}
  void UpdateRecentMenu(const std::array<std::string, 5>&) override {}
  void SetTreeNodes(TransactionTree nodes) override { nodes_ = std::move(nodes); }
  const TransactionTree& TreeNodes() const override { return nodes_; }
  int FilterItemCount(int list) const override { return static_cast<int>(List(list).size()); }
  std::vector<std::string> CheckedFilterItems(int list) const override { return List(list); }
  void FillFilterList(int, const std::vector<std::string>&) override {}
  void SetTransactionData(const std::array<std::string, 10>&) override {}
  void SetStatusText(int, const std::string&) override {}
  void SetProgressRange(int) override {}
  void SetProgressValue(int) override {}
  void Yield() override {}
  void ShowResults() override {}

 private:
  std::vector<std::string> List(int list) const {
    return list >= 1 && list <= 3 ? checked[static_cast<size_t>(list - 1)] : std::vector<std::string>();
  }
  TransactionTree nodes_;
};

}  // namespace pellmark::fuzz

#endif  // PELLMARK_FUZZ_FUZZ_VIEW_H_
