#include "app/drive_combo.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace {

const QString kEllipsis(QChar(0x2026));

}  // namespace

QString ElideRootText(const QString& root, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(root) <= width) return root;
  // The name: the last component with the slash before it and the one after
  // it, if any ("/SD CARD 2/").
  const qsizetype end = root.endsWith(u'/') ? root.size() - 1 : root.size();
  const qsizetype slash = root.lastIndexOf(u'/', end - 1);
  if (slash <= 0) return metrics.elidedText(root, Qt::ElideMiddle, width);
  const QString tail = root.mid(slash);
  const QString head = root.left(slash);
  const int headWidth = width - metrics.horizontalAdvance(tail);
  if (headWidth >= metrics.horizontalAdvance(head.left(1) + kEllipsis)) {
    return metrics.elidedText(head, Qt::ElideRight, headWidth) + tail;
  }
  if (metrics.horizontalAdvance(kEllipsis + tail) <= width) return kEllipsis + tail;
  return metrics.elidedText(tail, Qt::ElideMiddle, width);
}

DriveCombo::DriveCombo(QWidget* parent) : QComboBox(parent) {
  // The whole root of the chosen card, for when the box shows it elided.
  connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
}

int DriveCombo::TextWidth() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                              QStyle::SC_ComboBoxEditField, this);
  // The styles draw the label one pixel in from each side of the field.
  return std::max(0, field.width() - 4);
}

QString DriveCombo::ShownText() const {
  if (currentIndex() < 0) return {};
  return ElideRootText(currentText(), fontMetrics(), TextWidth());
}

void DriveCombo::paintEvent(QPaintEvent* /*event*/) {
  // QComboBox::paintEvent(), with the label's text fitted beforehand: the
  // styles would cut it at its end, where the volume's name is.
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  option.currentText = ShownText();
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void DriveCombo::showPopup() {
  QAbstractItemView* list = view();
  // Wide enough for the widest root: whatever the style does with the
  // list's width (Fusion widens it to its items, others keep the box's).
  const int needed = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                     (count() > maxVisibleItems()
                          ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list)
                          : 0);
  list->setMinimumWidth(std::max(needed, width()));
  QComboBox::showPopup();
  // A list widened past the screen's right edge is moved back onto it.
  QWidget* popup = list->window();
  if (popup == this || popup == window()) return;
  const QScreen* screen = popup->screen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  QRect geometry = popup->geometry();
  if (geometry.right() > available.right()) {
    geometry.moveRight(available.right());
    if (geometry.left() < available.left()) geometry.moveLeft(available.left());
    popup->move(geometry.topLeft());
  }
}
