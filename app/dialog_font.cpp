#include "app/dialog_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

// A Japanese family of the system: a sans-serif one by preference, since the
// wanted face is a sans-serif one.  Empty when the system has none.
QString JapaneseSystemFamily() {
  const QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
  const auto isPlainSans = [](const QString& family) {
    return family.contains(u"Sans") && !family.contains(u"Mono") &&
           !QFontDatabase::isPrivateFamily(family);
  };
  for (const QString& family : families) {
    if (isPlainSans(family) && family.contains(u"JP")) return family;
  }
  for (const QString& family : families) {
    if (isPlainSans(family)) return family;
  }
  return families.isEmpty() ? QString() : families.first();
}

}  // namespace

QFont ChooseDialogFont(const QString& wantedFamily, int pointSize) {
  QFont font;
  if (QFontDatabase::hasFamily(wantedFamily)) {
    font.setFamilies({wantedFamily});
  } else if (const QString family = JapaneseSystemFamily(); !family.isEmpty()) {
    font.setFamilies({family});
  }
  font.setPointSize(pointSize);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}
