/*
 * Converts dialog-unit rectangles to pixels from measures taken on a font, rounding each product
 * the same way.
 */
#include "app/dialog_units.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <cstdlib>

DialogBaseUnits MeasureDialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int alphabetWidth = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Average width is the 52-letter advance over 26, plus one, halved: an advance of 364 gives
  // (14+1)/2 = 7.
  return {.averageCharWidth = (alphabetWidth / 26 + 1) / 2,
          .charHeight = metrics.ascent() + metrics.descent()};
}

int MulDivRounded(int value, int numerator, int denominator) {
  // Multiplying in 64 bits keeps the product from overflowing int; rounding works on magnitudes,
  // so -5*1/2 gives -3.
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = std::llabs(denominator) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  const long long magnitude = (std::llabs(product) + half) / std::llabs(denominator);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

QRect DialogUnitsToPixels(const DialogRect& rect, const DialogBaseUnits& units) {
  return {MulDivRounded(rect.x, units.averageCharWidth, 4),
          MulDivRounded(rect.y, units.charHeight, 8),
          MulDivRounded(rect.width, units.averageCharWidth, 4),
          MulDivRounded(rect.height, units.charHeight, 8)};
}
