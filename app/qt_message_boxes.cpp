#include "app/qt_message_boxes.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QTextDocument>
#include <QSpacerItem>
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>

#include "app/override_cursor.h"
#include "app/owner_window.h"
#include "app/qt_text.h"
#include "os/text/text_encoding.h"

namespace {

QMessageBox::Icon ToQtIcon(os::MessageIcon icon) {
  switch (icon) {
    case os::MessageIcon::None: return QMessageBox::NoIcon;
    case os::MessageIcon::Question: return QMessageBox::Question;
    case os::MessageIcon::Warning: return QMessageBox::Warning;
    case os::MessageIcon::Error: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQtButtons(os::MessageButtons buttons) {
  switch (buttons) {
    case os::MessageButtons::Ok: return QMessageBox::Ok;
    case os::MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

// Shows `why` under the box's text.  A path or a reason is never markup:
// the informative text, which Qt reads as markup where it looks like some,
// is given as markup of it.  Qt makes the box only as wide as its longest
// word, which breaks a path at every "/"; it is made as wide as the why, up
// to about sixty characters.
void ShowWhy(QMessageBox& box, const QString& why) {
  box.setInformativeText(Qt::convertFromPlainText(why));
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  for (int i = 0; i < grid->count(); ++i) {
    auto* label = qobject_cast<QLabel*>(grid->itemAt(i)->widget());
    if (label == nullptr || label->text() != box.informativeText()) continue;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(i, &row, &column, &rows, &columns);
    const QFontMetrics metrics(label->font());
    // A character more than the text, for the label's own margins.
    const int width = std::min(metrics.horizontalAdvance(why) + metrics.averageCharWidth(),
                               60 * metrics.averageCharWidth());
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), column, 1, columns);
    return;
  }
}

}  // namespace

os::MessageAnswer QtMessageBoxes::Show(const os::MessageBoxRequest& request) {
  // The box shows its fixed text, and the why under it; the why goes to
  // the log too.
  const std::string why = request.detail.empty() ? std::string() : request.detail.ToUserText();
  if (!why.empty()) {
    std::cerr << "sonvexa: " << os::Utf16ToUtf8(request.text) << ": " << why << std::endl;
  }
  QWidget* owner = request.owner ? request.owner->widget : nullptr;
  QMessageBox box(ToQtIcon(request.icon), ToQString(request.caption),
                  ToQString(request.text), ToQtButtons(request.buttons), owner);
  box.setTextFormat(Qt::PlainText);
  if (!why.empty()) ShowWhy(box, QString::fromUtf8(why));
  if (!owner) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Escape and the close box answer Cancel where there is one, else OK.
  box.setEscapeButton(request.buttons == os::MessageButtons::OkCancel
                          ? QMessageBox::Cancel
                          : QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  // A box that comes up while the program shows the busy cursor waits for
  // the user: it shows the ordinary arrow until it is answered.
  std::optional<OverrideCursor> arrow;
  if (QGuiApplication::overrideCursor() != nullptr) arrow.emplace(Qt::ArrowCursor);
  return box.exec() == QMessageBox::Ok ? os::MessageAnswer::Ok
                                       : os::MessageAnswer::Cancel;
}
