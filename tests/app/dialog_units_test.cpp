// Dialog units to pixels, and the measures they rest on.
#include <QFont>
#include <QTest>

#include "app/dialog_font.h"
#include "app/dialog_units.h"

class DialogUnitsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row's expected value is value times numerator over denominator, rounded to the nearest
  // integer with halves going away from zero: 6 × 7 / 4 = 10.5 gives 11, and −6 gives −11. In the
  // last row, 2000000000 × 3 does not fit in an int, so 1500000000 can only come out if the
  // product is not formed in int.
  void mulDivRounds_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("expected");
    QTest::newRow("exact") << 8 << 7 << 4 << 14;
    QTest::newRow("below half") << 7 << 7 << 4 << 12;     // 12.25
    QTest::newRow("half rounds up") << 6 << 7 << 4 << 11;  // 10.5
    QTest::newRow("above half") << 5 << 7 << 4 << 9;       // 8.75
    QTest::newRow("negative half rounds away from zero") << -6 << 7 << 4 << -11;
    QTest::newRow("no overflow") << 2000000000 << 3 << 4 << 1500000000;
  }

  void mulDivRounds() {
    QFETCH(int, value);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    QFETCH(int, expected);
    QCOMPARE(MulDivRounded(value, numerator, denominator), expected);
  }

  void rectangleConversion() {
    // These are the pixel sizes of one average character, so a dialog unit is a quarter of the
    // width and an eighth of the height.
    const DialogBaseUnits units{.averageCharWidth = 7, .charHeight = 17};
    // x: units * 7 / 4, y: units * 17 / 8, each value on its own.
    QCOMPARE(DialogUnitsToPixels({327 - 320, 137 - 130, 327, 137}, units),
             QRect(12, 15, 572, 291));
    // Traced: 265 × 7 / 4 = 463.75 gives 464, 117 × 17 / 8 = 248.625 gives 249, 55 × 7 / 4 = 96.25
    // gives 96, and 13 × 17 / 8 = 27.625 gives 28.
    QCOMPARE(DialogUnitsToPixels({265, 117, 55, 13}, units), QRect(464, 249, 96, 28));
  }

  void baseUnitsFollowTheFont() {
    QFont small = ChooseDialogFont(QStringLiteral("メイリオ"), 9);
    QFont large = small;
    large.setPointSize(18);
    const DialogBaseUnits a = MeasureDialogBaseUnits(small);
    const DialogBaseUnits b = MeasureDialogBaseUnits(large);
    QVERIFY(a.averageCharWidth > 3 && a.charHeight > 8);
    QVERIFY(b.averageCharWidth > a.averageCharWidth);
    QVERIFY(b.charHeight > a.charHeight);
    // The width is the rounded average over the 52 Latin letters.
    const int alphabet = QFontMetrics(small).horizontalAdvance(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Multiplied back by 52, the rounded average may differ from the measured advance by up to one
    // pixel per letter.
    QVERIFY(std::abs(a.averageCharWidth * 52 - alphabet) <= 52);
  }
};

QTEST_MAIN(DialogUnitsTest)
#include "dialog_units_test.moc"
