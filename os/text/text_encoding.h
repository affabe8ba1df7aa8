// Conversions between UTF-16 (the program's wide text) and UTF-8 (file paths,
// the console, the downloaded product list).
//
// Neither conversion fails: an unpaired surrogate in UTF-16, and every
// malformed sequence in UTF-8 (each maximal ill-formed subpart, as the Unicode
// standard recommends), becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace os {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view bytes);

}  // namespace os
