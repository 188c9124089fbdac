// Window positions and sizes are designed in twips: 15 twips per pixel at
// 96 dpi.
#ifndef PELLMARK_UI_TWIPS_H_
#define PELLMARK_UI_TWIPS_H_

#include <QFont>
#include <QRect>
#include <QWidget>

#include <cstddef>

namespace pellmark {

constexpr int kTwipsPerPixel = 15;

constexpr int TwipsToPixels(int twips) { return twips / kTwipsPerPixel; }
constexpr int PixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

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
