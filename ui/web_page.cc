/*
 * Opens a URL through a test-set function when one is set, and otherwise through the desktop.
 */
#include "ui/web_page.h"

#include <QDesktopServices>

namespace pellmark {
namespace {

std::function<bool(const QUrl&)> g_opener;

}  // namespace

bool OpenWebPage(const QUrl& url) { return g_opener ? g_opener(url) : QDesktopServices::openUrl(url); }

// An empty function makes g_opener false, so OpenWebPage falls back to the desktop.
void SetWebPageOpenerForTesting(std::function<bool(const QUrl&)> opener) { g_opener = std::move(opener); }

}  // namespace pellmark
