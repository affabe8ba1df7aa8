#include "os/text/text_encoding.h"

#include <cstdint>

namespace os {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Bounds of the second byte of a sequence with the given lead byte; the
// narrow ranges after E0, ED, F0 and F4 rule out overlong forms, surrogates
// and code points above U+10FFFF.
struct SecondByteRange {
  std::uint8_t low;
  std::uint8_t high;
};

SecondByteRange SecondByteFor(std::uint8_t lead) {
  switch (lead) {
    case 0xE0: return {0xA0, 0xBF};
    case 0xED: return {0x80, 0x9F};
    case 0xF0: return {0x90, 0xBF};
    case 0xF4: return {0x80, 0x8F};
    default: return {0x80, 0xBF};
  }
}

// One sequence of UTF-8 starting at bytes[at]: its code point when it is
// well-formed, and how many bytes it spans (when it is not: the maximal
// ill-formed subpart, at least one byte).
struct Utf8Sequence {
  char32_t codePoint;
  std::size_t length;
  bool wellFormed;
};

Utf8Sequence ReadSequence(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(bytes[at]);
  if (lead < 0x80) return {lead, 1, true};
  int trailing = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    cp = lead & 0x07;
  } else {
    return {kReplacement, 1, false};
  }
  // Consume as many valid continuation bytes as the lead announces; the byte
  // that breaks a sequence starts the next one.
  std::size_t next = at + 1;
  for (int k = 0; k < trailing; ++k, ++next) {
    const auto range = k == 0 ? SecondByteFor(lead) : SecondByteRange{0x80, 0xBF};
    if (next >= bytes.size()) return {kReplacement, next - at, false};
    const auto b = static_cast<std::uint8_t>(bytes[next]);
    if (b < range.low || b > range.high) return {kReplacement, next - at, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, next - at, true};
}

// The lone surrogates that stand for the bytes 0x80..0xFF of a path.
constexpr char16_t kEscapedByteBase = 0xDC00;
bool IsEscapedByte(char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; }

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() &&
        IsLowSurrogate(text[i + 1])) {
      const char32_t cp =
          0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Sequence sequence = ReadSequence(bytes, i);
    AppendUtf16(out, sequence.codePoint);  // U+FFFD when ill-formed
    i += sequence.length;
  }
  return out;
}

std::u16string PathToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Sequence sequence = ReadSequence(bytes, i);
    if (sequence.wellFormed) {
      AppendUtf16(out, sequence.codePoint);
      i += sequence.length;
    } else {
      // Byte by byte, so that each one comes back as it was.
      out += static_cast<char16_t>(kEscapedByteBase + static_cast<std::uint8_t>(bytes[i]));
      ++i;
    }
  }
  return out;
}

std::optional<std::string> Utf16ToPath(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsEscapedByte(unit)) {
      out += static_cast<char>(unit - kEscapedByteBase);
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      return std::nullopt;
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace os
