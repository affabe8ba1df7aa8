// The dialog's font: the family the layout asks for when it is installed,
// otherwise a Japanese sans-serif family of the system, so that every text of
// the dialog renders and the layout is measured on the font that draws it.
#pragma once

#include <QFont>
#include <QString>

QFont ChooseDialogFont(const QString& wantedFamily, int pointSize);
