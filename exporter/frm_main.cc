/*
 * Builds the main window from controls placed in twips and wires each control's signal to a
 * numbered handler that passes the event on to the engine (system_). The engine fills the window
 * back through the view calls at the end of the file. The constructor registers the window as the
 * engine's view, and the destructor clears that only while it is still the registered view.
 * Changes to the dates, TxnID boxes or filter lists run the query again over the open database.
 * The open, recent, save, options and about items do nothing while the engine is busy. During an
 * export the engine calls SetProgressValue and Yield for each row, so both are throttled.
 */
#include "exporter/frm_main.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "exporter/core/cls_system.h"
#include "exporter/frm_about.h"
#include "exporter/frm_complete.h"
#include "exporter/frm_translate.h"
#include "exporter/date_text.h"
#include "exporter/transaction_tree_model.h"
#include "platform/vb.h"
#include "ui/designed_controls.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"
#include "ui/window_fit.h"

namespace pellmark {
namespace {

// Title of both error boxes, the retry/cancel question and the plain error.
constexpr char kErrorTitle[] = "Tillora Error";
// Client area in twips; the central widget is fixed to this size because every control is placed
// absolutely.
constexpr int kClientWidth = 10320;
constexpr int kClientHeight = 3960;
// Panel 3 holds the progress bar and panel 4 the clock; both keep these widths.
constexpr int kPanel3Width = 2400;
constexpr int kPanel4Width = 1200;

// The engine's strings are in the local 8-bit encoding, so every text crossing between engine and
// widgets passes through Local or Bytes.
QString Local(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }
std::string Bytes(const QString& text) { return text.toLocal8Bit().toStdString(); }

// Gives names like "lstFilter(2)", so each object name carries its 1-based array number.
QString Numbered(const char* name, int index) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index); }

// A caption right-aligned beside its field; an "&" in it moves the focus there.
QLabel* AddCaption(QWidget* parent, const char* name, const char* caption, QRect twips, QWidget* buddy) {
  QLabel* label = AddLabel(parent, name, caption, twips);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (buddy != nullptr) label->setBuddy(buddy);
  return label;
}

// The index is shared by lblCaption(n) and lblTranData(n); label n lands in lblTranData_[n-1], the
// order SetTransactionData fills.
struct DataPair {
  const char* caption;
  int index;
};
// Two columns of five rows: caption, then the label it names.
constexpr DataPair kDataPairs[5][2] = {
    {{"Number : ", 1}, {"TxnID : ", 2}},
    {{"Date : ", 3}, {"Action Code : ", 4}},
    {{"Time : ", 5}, {"Account : ", 6}},
    {{"Processor : ", 7}, {"Member : ", 8}},
    {{"TID : ", 9}, {"Result : ", 10}},
};

// A filter list shows exactly one row and scrolls through the others.
void ShowOneRow(QListWidget* list) {
  // The probe item has a check state, so the measured row height includes the check box; it is
  // deleted before the list is used, so it never counts in count() or CheckedFilterItems.
  auto* probe = new QListWidgetItem("0", list);
  probe->setCheckState(Qt::Unchecked);
  const int row = list->sizeHintForRow(0);
  delete probe;
  // Scrolling by whole items keeps exactly one entry in view; the height is the row plus both
  // frames, e.g. an 18 px row and a 1 px frame give 20 px.
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  list->resize(list->width(), row + 2 * list->frameWidth());
}

}  // namespace

// The window is built completely before setView hands it to the engine, so no engine call reaches
// a half-built window.
frmMain::frmMain(clsSystem& system, QWidget* parent) : QMainWindow(parent), system_(system) {
  setObjectName("frmMain");
  UseDesignedFont(this);
  BuildLayout();
  BuildMenus();
  BuildStatusBar();
  resize(sizeHint());
  system_.setView(this);
}

frmMain::~frmMain() {
  // A view registered after this one is left in place.
  if (system_.View() == this) system_.setView(nullptr);
}

void frmMain::BuildLayout() {
  auto* client = new QWidget(this);
  client->setFixedSize(TwipsToPixels(kClientWidth), TwipsToPixels(kClientHeight));
  setCentralWidget(client);

  tvList_ = new QTreeView(client);
  tvList_->setObjectName("tvList");
  tvList_->setGeometry(TwipsRect(60, 60, 3600, 3840));
  tvList_->setHeaderHidden(true);
  // Every node is one line high, so the view need not measure a million rows.
  tvList_->setUniformRowHeights(true);
  // The model is parented to the view and is destroyed with it.
  tvModel_ = new TransactionTreeModel(tvList_);
  tvList_->setModel(tvModel_);

  QGroupBox* query = AddFrame(client, "fraQuery", "Filter", {3720, 0, 6540, 1740});
  // Two date pickers: 1 is the start date, 2 the end date; the lambda passes the 1-based number.
  for (int i = 0; i < 2; ++i) {
    auto* picker = new QDateEdit(query);
    picker->setObjectName(Numbered("dtFilter", i + 1));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat("MM/dd/yyyy");
    picker->setGeometry(TwipsRect(i == 0 ? 1260 : 4380, 270, 1575, 315));
    dtFilter_[i] = picker;
    // A day chosen by a click or by Enter closes the calendar; the picker
    // holds the new value once that has been handled.
    for (auto signal : {&QCalendarWidget::clicked, &QCalendarWidget::activated}) {
      connect(picker->calendarWidget(), signal, this, [this, i] { dtFilter_CloseUp(i + 1); }, Qt::QueuedConnection);
    }
  }
  AddCaption(query, "lblStart", "&Start Date :", {120, 300, 1095, 255}, dtFilter_[0]);
  AddCaption(query, "lblEnd", "&End Date :", {3240, 300, 1095, 255}, dtFilter_[1]);

  for (int i = 0; i < 2; ++i) {
    auto* box = new QLineEdit(query);
    box->setObjectName(Numbered("txtFilter", i + 1));
    // Ten characters, matching the ten digits the box is later sized for.
    box->setMaxLength(10);
    box->setGeometry(TwipsRect(i == 0 ? 4380 : 5520, 750, 900, 315));
    // eventFilter turns this box's focus changes into the GotFocus and LostFocus handlers.
    box->installEventFilter(this);
    txtFilter_[i] = box;
  }
  QLabel* txnid = AddCaption(query, "lblTxnID", "Txn&ID Range:", {3240, 780, 1095, 255}, txtFilter_[0]);
  AddLabel(query, "lblTo", "to", {5310, 780, 195, 255});

  // Lists 1, 2 and 3 are processor, action code and result; ShowOneRow then cuts each height down
  // to one row.
  const QRect list_places[3] = {{1260, 750, 1575, 315}, {1260, 1230, 1575, 315}, {4380, 1230, 2040, 315}};
  for (int i = 0; i < 3; ++i) {
    auto* list = new QListWidget(query);
    list->setObjectName(Numbered("lstFilter", i + 1));
    const QRect& r = list_places[i];
    list->setGeometry(TwipsRect(r.x(), r.y(), r.width(), r.height()));
    lstFilter_[i] = list;
    ShowOneRow(list);
    connect(list, &QListWidget::itemChanged, this, [this, i, list](QListWidgetItem* item) {
      // FillFilterList sets each new item's check state, which emits itemChanged; without the
      // filling_ guard every fill would run the query once per item.
      if (!filling_) lstFilter_ItemCheck(i + 1, list->row(item));
    });
  }
  QLabel* processor = AddCaption(query, "lblProcessor", "&Processor :", {120, 780, 1095, 255}, lstFilter_[0]);
  QLabel* action = AddCaption(query, "lblAction", "&Action Code :", {120, 1260, 1095, 255}, lstFilter_[1]);
  QLabel* result = AddCaption(query, "lblResult", "&Result :", {3240, 1260, 1095, 255}, lstFilter_[2]);
  // The captions are fitted in columns: the left column holds start, processor and action, and the
  // right column holds end, TxnID and result.
  FitCaptions({query->findChild<QLabel*>("lblStart"), processor, action});
  FitCaptions({query->findChild<QLabel*>("lblEnd"), txnid, result});
  // A TxnID has up to ten digits.
  for (QLineEdit* box : txtFilter_) FitTextBox(box, "0000000000");

  QGroupBox* data = AddFrame(client, "fraData", "Transaction Data", {3720, 1800, 6540, 2100});
  QList<QLabel*> captions[2];
  for (int row = 0; row < 5; ++row) {
    // Rows are 345 twips apart from 300, so the fifth row (row 4) starts at 300 + 4 * 345 = 1680.
    const int top = 300 + row * 345;
    for (int column = 0; column < 2; ++column) {
      const DataPair& pair = kDataPairs[row][column];
      // The right column starts at 3240; each value label sits 1140 twips right of its caption.
      const int left = column == 0 ? 120 : 3240;
      const QString caption_name = Numbered("lblCaption", pair.index);
      captions[column].append(
          AddCaption(data, caption_name.toLatin1().constData(), pair.caption, {left, top, 1095, 255}, nullptr));
      const QString value_name = Numbered("lblTranData", pair.index);
      lblTranData_[pair.index - 1] =
          AddLabel(data, value_name.toLatin1().constData(), "", {left + 1140, top, 1995, 255});
    }
  }

  for (const QList<QLabel*>& column : captions) FitCaptions(column);
  // Both frames keep one width.
  const int frames = std::max(query->width(), data->width());
  query->resize(frames, query->height());
  data->resize(frames, data->height());
  GrowWithWindow(client, tvList_);

  // The details follow the current row, whether the mouse or the keys moved
  // it there; a click on the row already current shows it again.
  connect(tvList_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& node) {
            // The current row is recorded so that the click which follows the same press does not
            // show it a second time.
            shown_current_ = node;
            tvList_NodeClick(node);
          });
  connect(tvList_, &QTreeView::clicked, this, [this](const QModelIndex& node) {
    // The press that made it current has shown it already.
    if (node == shown_current_) {
      // Clearing the record lets the next click on the same row show it again.
      shown_current_ = QPersistentModelIndex();
      return;
    }
    tvList_NodeClick(node);
  });
  // A tick in the tree reaches tvList_NodeCheck, which spreads it to the node's children.
  connect(tvModel_, &TransactionTreeModel::nodeChecked, this, [this](const QModelIndex& node) { tvList_NodeCheck(node); });
}

void frmMain::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("mnuFile");
  mnuOpen_ = file->addAction("&Open Database", this, &frmMain::mnuOpen_Click);
  mnuOpen_->setObjectName("mnuOpen");
  mnuOpen_->setShortcut(QKeySequence("Ctrl+O"));
  file->addSeparator()->setObjectName("mnuFilSep1");
  mnuSave_ = file->addAction("Sa&ve To Wxl", this, &frmMain::mnuSave_Click);
  mnuSave_->setObjectName("mnuSave");
  mnuSave_->setShortcut(QKeySequence("Ctrl+S"));
  // Save stays disabled until the engine calls EnableSave; nothing here disables it again.
  mnuSave_->setEnabled(false);
  // This separator is shown only once UpdateRecentMenu finds a non-blank caption.
  mnuSep1_ = file->addSeparator();
  mnuSep1_->setObjectName("mnuSep(1)");
  mnuSep1_->setVisible(false);
  for (int i = 0; i < 5; ++i) {
    // Placeholder captions "&1" to "&5" are hidden until UpdateRecentMenu gives them text; the
    // handler gets the 1-based slot.
    QAction* item = file->addAction(QStringLiteral("&%1").arg(i + 1), this, [this, i] { mnuRecent_Click(i + 1); });
    item->setObjectName(Numbered("mnuRecent", i + 1));
    item->setVisible(false);
    mnuRecent_[i] = item;
  }
  file->addSeparator()->setObjectName("mnuFilSep2");
  mnuExit_ = file->addAction("E&xit", this, &frmMain::mnuExit_Click);
  mnuExit_->setObjectName("mnuExit");
  mnuExit_->setShortcut(QKeySequence("Ctrl+Q"));

  QMenu* tools = menuBar()->addMenu("&Tools");
  tools->setObjectName("mnuTools");
  mnuOptions_ = tools->addAction("&Options", this, &frmMain::mnuOptions_Click);
  mnuOptions_->setObjectName("mnuOptions");

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("mnuHelp");
  mnuAbout_ = help->addAction("&About", this, &frmMain::mnuAbout_Click);
  mnuAbout_->setObjectName("mnuAbout");
}

void frmMain::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("sbStatus");
  bar->setSizeGripEnabled(false);
  panel1_ = new QLabel(bar);
  panel2_ = new QLabel(bar);
  auto* panel3 = new QWidget(bar);
  // Panel 3 is a bare container 300 twips high that holds only the progress bar.
  panel3->setFixedSize(TwipsToPixels(kPanel3Width), TwipsToPixels(300));
  panel4_ = new QLabel(bar);
  panel4_->setFixedWidth(TwipsToPixels(kPanel4Width));
  panel4_->setAlignment(Qt::AlignCenter);
  // The panels show the database's name and its texts as they stand.
  for (QLabel* panel : {panel1_, panel2_, panel4_}) panel->setTextFormat(Qt::PlainText);
  // The order here is the order StatusPanel(1..4) returns.
  panels_ = {panel1_, panel2_, panel3, panel4_};
  for (int i = 0; i < 4; ++i) panels_[i]->setObjectName(Numbered("sbStatusPanel", i + 1));
  bar->addWidget(panel1_);
  // Panel 2 takes the spare width; panel 1 is resized to its text in SetStatusText.
  bar->addWidget(panel2_, 1);
  bar->addPermanentWidget(panel3);
  bar->addPermanentWidget(panel4_);

  pbProgress_ = new QProgressBar(panel3);
  pbProgress_->setObjectName("pbProgress");
  pbProgress_->setTextVisible(false);
  // At 30 twips down and 240 twips high, the bar is centred in the 300-twip panel (30 + 240 + 30).
  pbProgress_->setGeometry(0, TwipsToPixels(30), TwipsToPixels(kPanel3Width), TwipsToPixels(240));
  pbProgress_->setValue(0);

  clock_ = new QTimer(this);
  // The tick runs once at once, so the clock is filled before the first timeout. Ticking every
  // second keeps the minute display at most a second late.
  auto tick = [this] { panel4_->setText(QTime::currentTime().toString("h:mm AP")); };
  connect(clock_, &QTimer::timeout, this, tick);
  tick();
  clock_->start(1000);
}

void frmMain::FitProgressBar() {
  // The panel width in twips minus 100, centred; e.g. 2400 gives a 2300 bar at left 50. The
  // conversions to twips and back may round by a pixel.
  const int panel_width = PixelsToTwips(panels_[2]->width());
  const int bar_width = panel_width - 100;
  const int left = (panel_width - bar_width) / 2;
  pbProgress_->setGeometry(TwipsToPixels(left), pbProgress_->y(), TwipsToPixels(bar_width), pbProgress_->height());
}

// ---- Handlers ---------------------------------------------------------------

void frmMain::RequeryTransactions() { system_.LoadTransactionTree(system_.DataBasePath() + system_.DatabaseFile()); }

void frmMain::dtFilter_CloseUp(int Index) {
  // The picked date is stored as the start or end date either way; the query runs only if a
  // database is open, otherwise the date waits for the next load.
  const std::string text = DatePickerText(dtFilter(Index)->date());
  if (Index == 1) {
    system_.setStartDate(text);
  } else {
    system_.setEndDate(text);
  }
  if (system_.DatabaseOpen()) RequeryTransactions();
}

void frmMain::txtFilter_GotFocus(int Index) { SelectAllText(txtFilter(Index)); }

void frmMain::txtFilter_LostFocus(int Index) {
  const std::string value = Trim(Bytes(txtFilter(Index)->text()));
  const std::string& bound = Index == 1 ? system_.TxnidMin() : system_.TxnidMax();
  // Leaving the box without changing its trimmed value does not run the query again.
  if (value == bound) return;
  if (Index == 1) {
    system_.setTxnidMin(value);
  } else {
    system_.setTxnidMax(value);
  }
  if (system_.DatabaseOpen()) RequeryTransactions();
}

// Both arguments are ignored: any tick runs the query, and the engine reads the ticks back through
// CheckedFilterItems.
void frmMain::lstFilter_ItemCheck(int /*Index*/, int /*Item*/) { RequeryTransactions(); }

void frmMain::tvList_NodeClick(const QModelIndex& Node) {
  NodeId id;
  // An index that maps to no node is ignored.
  if (!tvModel_->Node(Node, &id)) return;
  system_.ShowTransaction(tvModel_->Tree().Node(id));
}

void frmMain::tvList_NodeCheck(const QModelIndex& Node) {
  NodeId id;
  if (!tvModel_->Node(Node, &id)) return;
  clsSystem::CheckChildNodes(tvModel_->Tree(), id);
  // A row node's tick passes nowhere; a table node's rows repaint together.
  if (id.row == NodeId::kTableNode) tvModel_->RowTicksChanged(id.table);
}

void frmMain::mnuOpen_Click() {
  // While a load or export runs, its Yield calls can still deliver menu events; this guard keeps a
  // second load from starting inside the first.
  if (system_.Busy()) return;
  // Unlike RequeryTransactions, opening asks the engine to refill the filter lists; here it is
  // given an empty path, while a recent item passes its stored path.
  system_.setReloadFilters(true);
  system_.LoadTransactionTree("");
}

void frmMain::mnuRecent_Click(int Index) {
  if (system_.Busy()) return;
  system_.setReloadFilters(true);
  system_.LoadTransactionTree(system_.GetRecentFile(Index));
}

void frmMain::mnuSave_Click() {
  if (system_.Busy()) return;
  system_.ExportToWexlow();
}

// Closing goes through closeEvent, so the busy check and the save-settings callback still apply.
void frmMain::mnuExit_Click() { close(); }

void frmMain::mnuOptions_Click() {
  // The overrides apply to every record of a running export.
  if (system_.Busy()) return;
  // Form_Load runs before exec, so the boxes show the current overrides when the dialog appears.
  frmTranslate dialog(system_, this, this);
  dialog.Form_Load();
  dialog.exec();
}

void frmMain::mnuAbout_Click() {
  // A running export would wait inside its read of the database until the
  // box closed, keeping the payment product from writing meanwhile.
  if (system_.Busy()) return;
  frmAbout dialog(this, this);
  dialog.Form_Load();
  dialog.exec();
}

// With no callback set, the window may always close.
bool frmMain::Form_QueryUnload() { return query_unload_ ? query_unload_() : true; }

void frmMain::closeEvent(QCloseEvent* event) {
  // An export in progress owns the engine and the output file; the window
  // stays until it has finished.
  if (system_.Busy() || !Form_QueryUnload()) {
    event->ignore();
    return;
  }
  event->accept();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  // Only the two TxnID boxes are handled; events on any other object go straight to the base
  // class.
  for (int i = 0; i < 2; ++i) {
    if (watched != txtFilter_[i]) continue;
    if (event->type() == QEvent::FocusIn) {
      // After the box has taken the focus, so a click does not undo the selection.
      QTimer::singleShot(0, txtFilter_[i], [this, i] { txtFilter_GotFocus(i + 1); });
    } else if (event->type() == QEvent::FocusOut) {
      // FocusOut arrives before the next widget gets the focus, so the new bound is stored first.
      txtFilter_LostFocus(i + 1);
    }
  }
  // The event is never consumed; the box still handles its own focus.
  return QMainWindow::eventFilter(watched, event);
}

// ---- What the engine shows ----------------------------------------------------

std::string frmMain::ShowFileDialog(int mode) {
  // An unknown mode or a cancelled dialog leaves this empty, so the engine gets an empty string.
  QString chosen;
  if (mode == kOpenDatabaseDialog) {
    chosen = FileDialog::getOpenFileName(this, "Open Tillora Database",
                                         Local(system_.DataBasePath() + system_.DatabaseFile()),
                                         "Tillora Database (*.mdb)");
  } else if (mode == kSaveWexlowDialog) {
    // "wxl" is the default suffix for a name typed without one.
    chosen = FileDialog::getSaveFileName(this, "Save To Wexlow", Local(system_.WexlowPath() + system_.WexlowFile()),
                                         "Tillora Wexlow (*.wxl)", "wxl");
  }
  return Trim(Bytes(chosen));
}

bool frmMain::AskRetryCancel(const std::string& text) {
  // True only for Retry; Cancel or closing the box gives false.
  return MessageBox::plain(this, kErrorTitle, Local(text), MessageBox::Retry | MessageBox::Cancel) ==
         MessageBox::Retry;
}

void frmMain::ShowError(const std::string& text) { MessageBox::plain(this, kErrorTitle, Local(text), MessageBox::Ok); }

void frmMain::EnableSave() { mnuSave_->setEnabled(true); }

void frmMain::UpdateRecentMenu(const std::array<std::string, 5>& captions) {
  // The separator is hidden first and shown again by the first non-blank caption; whitespace-only
  // captions count as blank.
  mnuSep1_->setVisible(false);
  for (int i = 0; i < 5; ++i) {
    if (Trim(captions[i]).empty()) continue;
    mnuRecent_[i]->setVisible(true);
    mnuRecent_[i]->setText(Local(captions[i]));
    mnuSep1_->setVisible(true);
  }
}

// The tree is moved into the model, which then owns it; TreeNodes reads it back from there.
void frmMain::SetTreeNodes(TransactionTree nodes) { tvModel_->SetTree(std::move(nodes)); }

const TransactionTree& frmMain::TreeNodes() const { return tvModel_->Tree(); }

// list is 1-based, as in lstFilter.
int frmMain::FilterItemCount(int list) const { return lstFilter(list)->count(); }

std::vector<std::string> frmMain::CheckedFilterItems(int list) const {
  std::vector<std::string> ticked;
  QListWidget* box = lstFilter(list);
  for (int i = 0; i < box->count(); ++i) {
    // Only checked items are returned, in list order, converted back to local bytes.
    if (box->item(i)->checkState() == Qt::Checked) ticked.push_back(Bytes(box->item(i)->text()));
  }
  return ticked;
}

void frmMain::FillFilterList(int list, const std::vector<std::string>& values) {
  // clear() and each new item emit itemChanged; filling_ makes the lists' handler ignore them.
  filling_ = true;
  QListWidget* box = lstFilter(list);
  box->clear();
  for (const std::string& value : values) {
    const std::string text = Trim(value);
    // Blank values are skipped, so the list may hold fewer items than values.
    if (text.empty()) continue;
    auto* item = new QListWidgetItem(Local(text), box);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  filling_ = false;
}

void frmMain::SetTransactionData(const std::array<std::string, 10>& labels) {
  // labels[i] goes to lblTranData_[i], i.e. caption index i + 1 in kDataPairs.
  for (size_t i = 0; i < labels.size(); ++i) lblTranData_[i]->setText(Local(labels[i]));
}

void frmMain::SetStatusText(int panel, const std::string& text) {
  // Panel 1 shrinks or grows to its text, and panel 2 takes what is left; any other panel number
  // is ignored.
  if (panel == 1) {
    panel1_->setText(Local(text));
    panel1_->adjustSize();
  } else if (panel == 2) {
    panel2_->setText(Local(text));
  }
}

// The range always starts at 0.
void frmMain::SetProgressRange(int maximum) { pbProgress_->setRange(0, maximum); }

void frmMain::SetProgressValue(int value) {
  // An export sets the bar once per row; asking the bar costs a style
  // lookup each time, so it is only asked when the value moves the filled
  // part by a pixel, or reaches either end.
  const int low = pbProgress_->minimum();
  const int high = pbProgress_->maximum();
  // Filled width in pixels, e.g. range 0 to 1000 on a 230 px bar: 500 gives 115 and 504 also gives
  // 115, so 504 is skipped. The 64-bit product keeps value times width from overflowing; an empty
  // range gives 0, so only the ends update.
  const auto filled = [&](int v) {
    return high > low ? static_cast<int64_t>(v - low) * pbProgress_->width() / (high - low) : 0;
  };
  if (value != low && value != high && filled(value) == filled(pbProgress_->value())) return;
  pbProgress_->setValue(value);
}

void frmMain::Yield() {
  // An export yields once per row; handling events about once a frame keeps
  // the window as lively at a fraction of the cost.
  constexpr qint64 kFrameMs = 15;
  // The first call finds the timer invalid and always handles events.
  if (yielded_.isValid() && yielded_.elapsed() < kFrameMs) return;
  QCoreApplication::processEvents();
  // Restarting after processEvents leaves the time spent there out of the next interval.
  yielded_.start();
}

void frmMain::ShowResults() {
  // The dialog shows the engine's record count and total amount from the finished export.
  frmComplete dialog(this, this);
  dialog.Form_Load(system_.RecordCount(), system_.TotalAmount());
  dialog.exec();
}

}  // namespace pellmark
