// Conversions between UTF-16 (the program's wide text) and UTF-8 (file paths,
// the console, the downloaded product list).
//
// Text: neither conversion fails: an unpaired surrogate in UTF-16, and every
// malformed sequence in UTF-8 (each maximal ill-formed subpart, as the Unicode
// standard recommends), becomes U+FFFD.
//
// Paths: a file name is any string of bytes, so nothing may be replaced.
// Each byte that is not part of a well-formed UTF-8 sequence becomes the lone
// surrogate U+DC80 + (byte - 0x80) and turns back into that byte, so bytes ->
// UTF-16 -> bytes gives the same bytes, whatever they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view bytes);

std::u16string PathToUtf16(std::string_view bytes);
// Empty (no value) when `text` holds an unpaired surrogate outside
// U+DC80..U+DCFF: it stands for no byte, so no path can be made of it.
std::optional<std::string> Utf16ToPath(std::u16string_view text);

}  // namespace os
