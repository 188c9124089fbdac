// Opens a web page in the user's default browser. Tests replace the opener so
// no browser is started.
#ifndef PELLMARK_UI_WEB_PAGE_H_
#define PELLMARK_UI_WEB_PAGE_H_

#include <QUrl>

#include <functional>

namespace pellmark {

// The maker's web page that the Help menus open.
inline const char kMakerWebAddress[] = "https://www.quenvale.com/";

// Asks the desktop to open `url`; the outcome is returned, callers may ignore it.
bool OpenWebPage(const QUrl& url);

// Testing: `opener` is called instead of the desktop; an empty function
// restores the desktop.
void SetWebPageOpenerForTesting(std::function<bool(const QUrl&)> opener);

}  // namespace pellmark

#endif  // PELLMARK_UI_WEB_PAGE_H_
