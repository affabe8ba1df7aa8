// Dialog units to pixels, by the rule of dialog templates: a horizontal unit
// is a quarter of the font's average character width, a vertical unit an
// eighth of its character height.  Both are measured on the dialog's font.
#pragma once

#include <QRect>

class QFont;

// A rectangle in dialog units.
struct DialogRect {
  int x, y, width, height;
};

// The font's measures the conversion rests on, in pixels.
struct DialogBaseUnits {
  int averageCharWidth;  // of the 52 Latin letters, rounded half up
  int charHeight;        // ascent plus descent
};

DialogBaseUnits MeasureDialogBaseUnits(const QFont& font);

// value * numerator / denominator, rounded half away from zero.
int MulDivRounded(int value, int numerator, int denominator);

QRect DialogUnitsToPixels(const DialogRect& rect, const DialogBaseUnits& units);
