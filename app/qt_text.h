// Text at the Qt edge: the program's UTF-16 texts and paths (std::u16string,
// os/text/text_encoding.h) as the QString that widgets show, unit for unit,
// lone surrogates included.
#pragma once

#include <QString>
#include <string_view>

inline QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
