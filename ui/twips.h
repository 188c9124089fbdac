// Window positions and sizes are designed in twips: 15 twips per pixel at
// 96 dpi.
#ifndef PELLMARK_UI_TWIPS_H_
#define PELLMARK_UI_TWIPS_H_

#include <QRect>

namespace pellmark {

constexpr int kTwipsPerPixel = 15;

constexpr int TwipsToPixels(int twips) { return twips / kTwipsPerPixel; }
constexpr int PixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

// A rectangle given as left, top, width, height in twips, in pixels.
inline QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

}  // namespace pellmark

#endif  // PELLMARK_UI_TWIPS_H_
