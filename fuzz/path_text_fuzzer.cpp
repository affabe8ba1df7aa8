// Paths as text and back (os/text/text_encoding.h), on the fuzzer's bytes
// read twice: as a path's bytes, and as UTF-16 text (little-endian units)
// that names a path.
//
// Invariants:
// - bytes -> PathToUtf16 -> Utf16ToPath gives the same bytes, whatever they
//   are;
// - the text form is the C library's reading of the bytes (iconv from UTF-8,
//   which refuses overlong forms, surrogates and code points past U+10FFFF),
//   with each byte it refuses kept as the lone surrogate U+DC80 + (byte -
//   0x80): so it holds U+FFFD only where the bytes spell U+FFFD, never in
//   place of a byte;
// - Utf8ToUtf16, the reading of text that is no path, gives the same text
//   where the bytes are UTF-8, and otherwise holds U+FFFD and no surrogate;
// - a text names a path exactly when each of its lone surrogates is one of
//   the escapes U+DC80..U+DCFF; a text without lone surrogates names the
//   path that Utf16ToUtf8 writes.
#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "os/text/text_encoding.h"

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The surrogates of `text` that belong to no pair, in order.
std::u16string LoneSurrogates(std::u16string_view text) {
  std::u16string lone;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
      lone += text[i];
    }
  }
  return lone;
}

// `bytes` read by the C library's UTF-8 decoder, each byte that it refuses
// escaped as a path's text form escapes it.
std::u16string ReadByTheCLibrary(std::string_view bytes) {
  static const iconv_t decoder = ::iconv_open("UTF-16LE", "UTF-8");
  FUZZ_CHECK(decoder != reinterpret_cast<iconv_t>(-1), "iconv_open failed");
  std::u16string text;
  std::string units(2 * bytes.size() + 4, '\0');  // at most one unit per byte
  std::size_t at = 0;
  while (at < bytes.size()) {
    char* in = const_cast<char*>(bytes.data()) + at;
    std::size_t inLeft = bytes.size() - at;
    char* out = units.data();
    std::size_t outLeft = units.size();
    const std::size_t result = ::iconv(decoder, &in, &inLeft, &out, &outLeft);
    const int error = errno;
    for (const char* unit = units.data(); unit < out; unit += 2) {
      text += static_cast<char16_t>(static_cast<std::uint8_t>(unit[0]) |
                                    static_cast<std::uint8_t>(unit[1]) << 8);
    }
    at = bytes.size() - inLeft;
    if (result != static_cast<std::size_t>(-1)) break;
    FUZZ_CHECK(error == EILSEQ || error == EINVAL, "iconv failed otherwise");
    text += static_cast<char16_t>(0xDC00 + static_cast<std::uint8_t>(bytes[at]));
    ++at;
  }
  return text;
}

std::size_t Count(std::u16string_view text, std::u16string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::u16string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

std::size_t Count(std::string_view bytes, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find(part); at != std::string_view::npos;
       at = bytes.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

void CheckPathBytes(std::string_view bytes) {
  const std::u16string text = os::PathToUtf16(bytes);
  const std::optional<std::string> back = os::Utf16ToPath(text);
  FUZZ_CHECK(back.has_value(), "a path's text form names no path");
  FUZZ_CHECK(*back == bytes, "a path's text form names another path");
  FUZZ_CHECK(text == ReadByTheCLibrary(bytes),
             "a path's text form differs from the C library's reading of its bytes");
  FUZZ_CHECK(Count(text, u"\uFFFD") == Count(bytes, "\xEF\xBF\xBD"),
             "a path's text form holds U+FFFD in place of a byte");

  const std::u16string asText = os::Utf8ToUtf16(bytes);
  // The text form, checked above, escapes a byte exactly where it is no UTF-8.
  const bool utf8 = LoneSurrogates(text).empty();
  FUZZ_CHECK(LoneSurrogates(asText).empty(), "text read from bytes holds a lone surrogate");
  if (utf8) {
    FUZZ_CHECK(asText == text, "UTF-8 reads otherwise as text than as a path");
    FUZZ_CHECK(os::Utf16ToUtf8(text) == bytes, "UTF-8 text does not write back as its bytes");
  } else {
    FUZZ_CHECK(asText.find(u'\uFFFD') != std::u16string::npos,
               "bytes that are no UTF-8 read as text without U+FFFD");
  }
}

void CheckText(std::u16string_view text) {
  const std::u16string lone = LoneSurrogates(text);
  bool escapesOnly = true;
  for (const char16_t unit : lone) escapesOnly = escapesOnly && unit >= 0xDC80 && unit <= 0xDCFF;
  const std::optional<std::string> path = os::Utf16ToPath(text);
  FUZZ_CHECK(path.has_value() == escapesOnly,
             "a text names a path although a lone surrogate stands for no byte, or the reverse");
  if (path && lone.empty()) {
    FUZZ_CHECK(*path == os::Utf16ToUtf8(text), "a text names another path than its UTF-8");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckPathBytes(bytes);

  std::u16string text(size / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
  CheckText(text);
  return 0;
}
