/*
 * Builds one icon from seven resource images, each added at its square size.
 */
#include "app/app_icon.h"

#include <QString>

QIcon LoadAppIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 64, 96, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/sonvexa-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}
