/*
 * Converts between twips and pixels using the primary screen's vertical logical dpi, or 96 while
 * no application object exists.
 */
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdint>

namespace pellmark {
namespace {

constexpr int kTwipsPerInch = 1440;

int64_t LogicalDpi() {
  const QScreen* screen = QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr;
  return screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : 96;
}

}  // namespace

// The 64-bit product avoids overflow before the division, which drops any fraction of a pixel:
// 2055 twips at 96 dpi is 137.
int TwipsToPixels(int twips) { return static_cast<int>(twips * LogicalDpi() / kTwipsPerInch); }

int PixelsToTwips(int pixels) { return static_cast<int>(pixels * kTwipsPerInch / LogicalDpi()); }

}  // namespace pellmark
