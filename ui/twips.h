// Window positions and sizes are designed in twips: 1440 to the logical inch
// the desktop draws its text at, so 15 twips per pixel at 96 dpi and 10 at
// 144 dpi. A desktop set to draw larger text thus gets larger windows, as the
// text in them grows.
#ifndef PELLMARK_UI_TWIPS_H_
#define PELLMARK_UI_TWIPS_H_

#include <QFont>
#include <QRect>
#include <QWidget>

#include <cstddef>

namespace pellmark {

// Both read the primary screen's logical dpi (96 before the application
// object exists); a part pixel is dropped.
int TwipsToPixels(int twips);
int PixelsToTwips(int pixels);

// A grid column designed to hold `characters` characters of text: one
// character more, at 110 twips each.
constexpr int TextColumnTwips(size_t characters) { return static_cast<int>(characters + 1) * 110; }

// A rectangle given as left, top, width, height in twips, in pixels.
inline QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

// Windows designed in twips were laid out for an 8-point font; a larger
// desktop font would cut their captions.
inline void UseDesignedFont(QWidget* window) {
  QFont font = window->font();
  font.setPointSize(8);
  window->setFont(font);
}

}  // namespace pellmark

#endif  // PELLMARK_UI_TWIPS_H_
