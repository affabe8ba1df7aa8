/*
 * Turns the ProxyServer value into "host:port" text: it splits at the first colon after any
 * bracketed host, reads the port the way the C runtime does and cuts it to 16 bits.
 */
#include "productlist/proxy_text.h"

#include <climits>
#include <cstdint>
#include <string>

#include "os/text/text_encoding.h"

namespace {

// The value is read into a buffer declared 1023 bytes large.
constexpr std::size_t kValueBufferBytes = 1023;

bool IsWhiteSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// Reads an int as the C runtime's text-to-integer conversion does.
int TextToInteger(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Stopping past INT_MAX + 1 keeps long digit runs from overflowing; "-2147483648" still ends
    // as INT_MIN.
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

std::u16string MakeProxyText(std::optional<std::u16string_view> proxyServer) {
  std::u16string host;
  std::uint16_t port = 0;
  const bool read =
      proxyServer && (proxyServer->size() + 1) * sizeof(char16_t) <= kValueBufferBytes;
  if (read) {
    // A bracketed IPv6 host's colons are inside its brackets.
    const auto close = proxyServer->starts_with(u'[') ? proxyServer->find(u']') : 0;
    const auto colon = proxyServer->find(u':', close == std::u16string_view::npos ? 0 : close);
    if (colon != std::u16string_view::npos) {
      host = proxyServer->substr(0, colon);
      // Only the low 16 bits are kept: 65536 gives 0, -1 gives 65535.
      port = static_cast<std::uint16_t>(TextToInteger(proxyServer->substr(colon + 1)));
    }
  }
  host += u':';
  host += os::Utf8ToUtf16(std::to_string(port));
  return host;
}
