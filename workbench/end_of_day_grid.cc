#include "workbench/end_of_day_grid.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "platform/file_ops.h"
#include "platform/full_io.h"
#include "settlement/shared_procedures.h"
#include "ui/twips.h"

namespace pellmark {
namespace {

struct ResultColumn {
  const char* header;
  int width_twips;
};
constexpr std::array<ResultColumn, 5> kResultColumns = {{
    {"Batch #", 1080},
    {"Result", 1980},
    {"Response", 2100},
    {"Error Record", 1260},
    {"Batch Amt", 1280},
}};

// Captions of BCloseCSLabel2, BCloseLabel1 and BCloseLabel2 per Index.
constexpr std::array<std::array<const char*, 3>, 2> kTotalsCaptions = {{
    {"Balance:", "Debit Balance:", "Debit Count:"},
    {"FS Balance:", "EBT Balance:", "EBT Count:"},
}};
constexpr std::array<const char*, 3> kTotalsLabels = {"BCloseCSLabel2", "BCloseLabel1", "BCloseLabel2"};

// Opens (creating when missing) the file at `path`, writes `contents` when
// given, and closes it. A link in its place is not followed. 0 or a VB
// error number.
int TouchFile(const std::string& path, int flags, std::string_view contents) {
  int fd = -1;
  // A FIFO in the file's place would hold the open until a reader came.
  if (int e = OpenRegularFile(path, flags | O_CREAT | O_NOFOLLOW, &fd); e != kVbOk) {
    // With O_CREAT, only a missing folder is not found.
    return e == kVbFileNotFound ? kVbPathNotFound : e;
  }
  int result = WriteFull(fd, contents) ? 0 : VbWriteErrorFromErrno(errno);
  if (::close(fd) != 0 && result == 0) result = 57;
  return result;
}

}  // namespace

int TlrTransEndOfDay::TerminalBatchFile(std::string* path) const {
  const int32_t terminal = state_.SelectedTerminal;
  if (terminal < 0 || static_cast<size_t>(terminal) >= state_.ProcessorIDs.size()) {
    return kEodSubscriptOutOfRange;
  }
  *path = state_.ProductPath + state_.ProcessorIDs[static_cast<size_t>(terminal)] +
          QTrim(std::to_string(terminal)) + ".TLR";
  return 0;
}

int TlrTransEndOfDay::InitSettle() {
  std::string batch;
  if (int e = TerminalBatchFile(&batch); e != 0) return e;
  if (int e = TouchFile(batch, O_RDWR, {}); e != 0) return e;
  const std::string signal = state_.ProductPath + "SYS.TLR";
  if (int e = TouchFile(signal, O_WRONLY | O_TRUNC, "1\r\n"); e != 0) return e;
  // The product watches for the file to appear; it need not stay.
  DeleteFile(signal);
  return 0;
}

int TlrTransEndOfDay::BoptTotalsType_Click(int16_t Index) {
  if (frmCaller_ == nullptr) return kEodNoCaller;
  std::array<QLabel*, 3> labels{};
  for (size_t i = 0; i < labels.size(); ++i) {
    labels[i] = frmCaller_->findChild<QLabel*>(kTotalsLabels[i]);
    if (labels[i] == nullptr) return kEodNoSuchControl;
  }
  if (Index < 0 || static_cast<size_t>(Index) >= kTotalsCaptions.size()) return 0;
  for (size_t i = 0; i < labels.size(); ++i) labels[i]->setText(kTotalsCaptions[static_cast<size_t>(Index)][i]);
  return 0;
}

int TlrTransEndOfDay::InitGrid() {
  if (frmCaller_ == nullptr) return kEodNoCaller;
  auto* grid = frmCaller_->findChild<QTableWidget*>("flxResult");
  if (grid == nullptr) return kEodNoSuchControl;
  grid->setSortingEnabled(false);
  grid->setColumnCount(static_cast<int>(kResultColumns.size()));
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // A header click selects nothing: results are read one cell at a time.
  grid->horizontalHeader()->setSectionsClickable(false);
  for (size_t col = 0; col < kResultColumns.size(); ++col) {
    const int c = static_cast<int>(col);
    grid->setHorizontalHeaderItem(c, new QTableWidgetItem(kResultColumns[col].header));
    grid->setColumnWidth(c, TwipsToPixels(kResultColumns[col].width_twips));
  }
  return 0;
}

int TlrTransEndOfDay::ClearGrid() {
  if (frmCaller_ == nullptr) return kEodNoCaller;
  auto* grid = frmCaller_->findChild<QTableWidget*>("flxResult");
  if (grid == nullptr) return kEodNoSuchControl;
  grid->clear();
  return 0;
}

}  // namespace pellmark
