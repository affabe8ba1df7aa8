// The SD-card drive combo.  Its items are the cards' root texts, whole: the
// open list shows them whole and is made wide enough for the widest, under
// any Qt style, and the destination reads the chosen root from currentText().
// The closed box, 65 dialog units wide, shows the chosen root elided in the
// middle so that the volume's own name stays visible (ElideRootText()); the
// whole root is its tooltip.
#pragma once

#include <QComboBox>
#include <QString>

class QFontMetrics;

// `root` fitted into `width` pixels of `metrics`: whole when it fits; else
// its last component (the volume's name, with the slashes around it) kept
// whole and the folders before it cut at their end ("/med…/SD CARD 2/"), or
// left out ("…/SD CARD 2/"); else the name itself elided in its middle
// ("/SD C…RD 2/").
QString ElideRootText(const QString& root, const QFontMetrics& metrics, int width);

class DriveCombo : public QComboBox {
  Q_OBJECT

 public:
  explicit DriveCombo(QWidget* parent = nullptr);

  // The text the closed box shows for the current item (empty when there is
  // none), as it is handed to the style to draw.
  QString ShownText() const;

  void showPopup() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int TextWidth() const;
};
