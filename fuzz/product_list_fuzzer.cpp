// The product list: the UTF-8 body of a download converted to UTF-16 text
// and parsed, and the same bytes taken directly as UTF-16 text (little-endian
// code units) and parsed.
//
// Invariants: the conversions round-trip (UTF-8 -> UTF-16 -> UTF-8 -> UTF-16
// gives the same text, and well-formed UTF-8 comes back byte for byte;
// UTF-16 -> UTF-8 -> UTF-16 keeps every character and turns each unpaired
// surrogate into U+FFFD); a parsed model name never holds a comma or a line
// feed and never more than 259 characters; there are never more entries than
// records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "os/text/text_encoding.h"
#include "productlist/product_list_parser.h"

namespace {

constexpr std::size_t kMostFieldCharacters = 259;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// `text` with each unpaired surrogate replaced by U+FFFD.
std::u16string WithPairedSurrogatesOnly(std::u16string_view text) {
  std::u16string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (IsHighSurrogate(out[i]) && i + 1 < out.size() && IsLowSurrogate(out[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(out[i]) || IsLowSurrogate(out[i])) {
      out[i] = u'\uFFFD';
    }
  }
  return out;
}

void CheckField(const std::u16string& field) {
  FUZZ_CHECK(field.size() <= kMostFieldCharacters, "a field longer than 259 characters");
  FUZZ_CHECK(field.find_first_of(u",\n") == std::u16string::npos,
             "a field holds a comma or a line feed");
}

void Parse(std::u16string_view text) {
  std::vector<ProductEntry> list;
  (void)ParseProductList(list, text);
  const std::u16string_view read = text.substr(0, text.find(u'\0'));
  std::size_t records = 1;
  for (const char16_t c : read) records += c == u'\n' ? 1 : 0;
  FUZZ_CHECK(list.size() <= records, "more entries than records");
  for (const ProductEntry& entry : list) CheckField(entry.modelName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::u16string text = os::Utf8ToUtf16(body);
  FUZZ_CHECK(WithPairedSurrogatesOnly(text) == text, "the conversion made an unpaired surrogate");
  FUZZ_CHECK(os::Utf8ToUtf16(os::Utf16ToUtf8(text)) == text,
             "converted text does not survive a round trip");
  // Without a replacement character every byte was part of a well-formed
  // sequence, and converting back gives the very bytes.
  FUZZ_CHECK(text.find(u'\uFFFD') != std::u16string::npos || os::Utf16ToUtf8(text) == body,
             "well-formed UTF-8 changed on its way through UTF-16");
  Parse(text);

  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
  FUZZ_CHECK(os::Utf8ToUtf16(os::Utf16ToUtf8(units)) ==
                 WithPairedSurrogatesOnly(units),
             "UTF-16 text does not survive a round trip through UTF-8");
  Parse(units);
  return 0;
}
