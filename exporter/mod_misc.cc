#include "exporter/mod_misc.h"

#include <QAction>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>

#include "exporter/date_text.h"
#include "exporter/frm_about.h"
#include "exporter/frm_eula.h"
#include "exporter/frm_main.h"
#include "platform/folders.h"
#include "ui/shared_procedures.h"
#include "ui/twips.h"

namespace pellmark {
namespace {

QString Local(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }

}  // namespace

modMisc::modMisc(CardData& card, std::string app_folder, clsSystem::Clock today)
    : card_(card), gSystem_(std::make_unique<clsSystem>(card, std::move(app_folder), std::move(today))) {}

modMisc::~modMisc() = default;

bool modMisc::Main() {
  // The key store library and its signature file are looked for in the
  // system directory; the key itself is loaded when a database is opened.
  card_.gKeyManager().setKeyPath(SystemDirectory());

  {
    frmEula eula;
    eula.Form_Load();
    eula.exec();
    if (!eula.Accepted()) return false;
  }

  clsSystem& system = *gSystem_;
  main_ = std::make_unique<frmMain>(system);
  system.LoadSettings();
  frmMain& window = *main_;
  window.setQueryUnload([this] { return SaveSettings(); });
  window.hide();
  window.setWindowTitle(clsSystem::kProgramTitle);

  const int left = system.GetWindowPosition(1);
  const int top = system.GetWindowPosition(2);
  if (left < 0 || top < 0) {
    CenterForm(&window);
  } else {
    window.move(TwipsToPixels(left), TwipsToPixels(top));
  }

  system.UpdateRecentMenu();
  window.mnuAbout()->setText(QStringLiteral("&About ") + QString::fromLatin1(clsSystem::kProgramTitle));

  // The pickers show what the query will use: a stored start date that is
  // not a date becomes today, and the end date starts as today.
  const QDate today = ParseDateText(system.TodayText());
  QDate start = ParseDateText(system.StartDate());
  if (!start.isValid()) {
    start = today;
    system.setStartDate(system.TodayText());
  }
  window.dtFilter(1)->setDate(start);
  window.dtFilter(2)->setDate(today);
  system.setEndDate(system.TodayText());

  window.txtFilter(1)->setText(Local(system.TxnidMin()));
  window.txtFilter(2)->setText(Local(system.TxnidMax()));

  window.show();
  window.FitProgressBar();
  return true;
}

bool modMisc::SaveSettings() {
  int64_t left = -1;
  int64_t top = -1;
  if (main_ != nullptr) {
    left = PixelsToTwips(main_->frameGeometry().x());
    top = PixelsToTwips(main_->frameGeometry().y());
  }
  gSystem_->SaveSettings(left, top);
  return true;
}

}  // namespace pellmark
