#include "app/qt_message_boxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>
#include <optional>

#include "app/override_cursor.h"
#include "app/owner_window.h"

namespace {

QMessageBox::Icon ToQtIcon(platform::MessageIcon icon) {
  switch (icon) {
    case platform::MessageIcon::None: return QMessageBox::NoIcon;
    case platform::MessageIcon::Question: return QMessageBox::Question;
    case platform::MessageIcon::Warning: return QMessageBox::Warning;
    case platform::MessageIcon::Error: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQtButtons(platform::MessageButtons buttons) {
  switch (buttons) {
    case platform::MessageButtons::Ok: return QMessageBox::Ok;
    case platform::MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

platform::MessageAnswer QtMessageBoxes::Show(const platform::MessageBoxRequest& request) {
  QWidget* owner = request.owner ? request.owner->widget : nullptr;
  QMessageBox box(ToQtIcon(request.icon), ToQString(request.caption),
                  ToQString(request.text), ToQtButtons(request.buttons), owner);
  box.setTextFormat(Qt::PlainText);
  if (!owner) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Escape and the close box answer Cancel where there is one, else OK.
  box.setEscapeButton(request.buttons == platform::MessageButtons::OkCancel
                          ? QMessageBox::Cancel
                          : QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  // A box that comes up while the program shows the busy cursor (a
  // conversion that stops to report a problem) waits for the user: it shows
  // the ordinary arrow until it is answered.
  std::optional<OverrideCursor> arrow;
  if (QGuiApplication::overrideCursor() != nullptr) arrow.emplace(Qt::ArrowCursor);
  return box.exec() == QMessageBox::Ok ? platform::MessageAnswer::Ok
                                       : platform::MessageAnswer::Cancel;
}
