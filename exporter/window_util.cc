/*
 * Centres a dialog over its parent by converting both outer frames from pixels to twips, letting
 * clsUtil::CenterOverForm place the child, and converting the result back to pixels for move.
 */
#include "exporter/window_util.h"

#include <QWidget>

#include "exporter/core/cls_util.h"
#include "ui/twips.h"

namespace pellmark {
namespace {

WindowRect InTwips(const QRect& pixels) {
  return {PixelsToTwips(pixels.x()), PixelsToTwips(pixels.y()), PixelsToTwips(pixels.width()),
          PixelsToTwips(pixels.height())};
}

}  // namespace

void CenterOverForm(const QWidget* parent, QWidget* child) {
  const WindowRect placed = clsUtil::CenterOverForm(InTwips(parent->frameGeometry()), InTwips(child->frameGeometry()));
  child->move(TwipsToPixels(static_cast<int>(placed.left)), TwipsToPixels(static_cast<int>(placed.top)));
}

}  // namespace pellmark
