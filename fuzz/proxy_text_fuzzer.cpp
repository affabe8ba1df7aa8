// The proxy setting's text on its way to the download's proxy: the
// environment's proxy URL parsed into the "ProxyServer" text (ParseProxyUrl,
// and ReadProxySetting from the environment itself), and that text cut into
// the proxy's "host:port" (MakeProxyText).  Nothing goes on the wire.
//
// Invariants: a parsed setting's server is "host:port" with a port from 1 to
// 65535 and holds no scheme, credentials, path, query or fragment, and the
// environment gives the setting that its URL gives; the proxy text is a host
// without a colon outside its leading brackets, a colon, and a decimal port
// below 65536 without leading zeros.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "os/network/internet_settings.h"
#include "os/text/text_encoding.h"
#include "productlist/proxy_text.h"

namespace {

bool IsDecimalPort(std::u16string_view port, unsigned lowest) {
  if (port.empty() || port.size() > 5 || (port.size() > 1 && port[0] == u'0')) return false;
  unsigned value = 0;
  for (const char16_t c : port) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  return value >= lowest && value <= 65535;
}

void CheckServer(const os::ProxySetting& setting) {
  const std::u16string& server = setting.server;
  const auto colon = server.rfind(u':');
  FUZZ_CHECK(colon != std::u16string::npos && colon > 0, "the server has no host or no port");
  FUZZ_CHECK(IsDecimalPort(std::u16string_view(server).substr(colon + 1), 1),
             "the server's port is not 1 to 65535");
  FUZZ_CHECK(server.find_first_of(u"/?#@") == std::u16string::npos,
             "the server holds a path, query, fragment or credentials");
}

void CheckProxyText(const std::u16string& text) {
  const auto colon = text.rfind(u':');
  FUZZ_CHECK(colon != std::u16string::npos, "the proxy text holds no colon");
  const std::u16string_view host = std::u16string_view(text).substr(0, colon);
  const auto close = host.starts_with(u'[') ? host.find(u']') : std::u16string_view::npos;
  const std::u16string_view outsideBrackets =
      close == std::u16string_view::npos ? host : host.substr(close);
  FUZZ_CHECK(outsideBrackets.find(u':') == std::u16string_view::npos,
             "the proxy text's host holds a colon outside its brackets");
  FUZZ_CHECK(IsDecimalPort(std::u16string_view(text).substr(colon + 1), 0),
             "the proxy text's port is not a 16-bit decimal number");
}

constexpr std::size_t kMostVariableBytes = 4096;

// Sets https_proxy to `value` (cut to 4 KB) without setenv(), which keeps
// every value it ever held and would grow the process by millions of them.
void SetProxyVariable(std::string_view value) {
  static char entry[sizeof "https_proxy=" + kMostVariableBytes] = "https_proxy=";
  static const bool installed = ::putenv(entry) == 0;
  FUZZ_CHECK(installed, "putenv failed");
  constexpr std::size_t kPrefix = sizeof "https_proxy=" - 1;
  value = value.substr(0, sizeof entry - kPrefix - 1);
  std::memcpy(entry + kPrefix, value.data(), value.size());
  entry[kPrefix + value.size()] = '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An environment value ends at its first NUL.
  std::string_view value(reinterpret_cast<const char*>(data), size);
  value = value.substr(0, value.find('\0'));
  const std::string url(value);

  const auto setting = os::ParseProxyUrl(url);
  if (setting) CheckServer(*setting);
  CheckProxyText(
      MakeProxyText(setting ? std::optional<std::u16string_view>(setting->server) : std::nullopt));

  // The raw text as a registry value would hold it.
  CheckProxyText(MakeProxyText(os::Utf8ToUtf16(url)));

  // An empty https_proxy leaves the word to the other variables.
  if (url.empty() || url.size() > kMostVariableBytes) return 0;
  SetProxyVariable(url);
  const auto fromEnvironment = os::ReadProxySetting();
  FUZZ_CHECK(fromEnvironment.has_value() == setting.has_value() &&
                 (!setting || fromEnvironment->server == setting->server),
             "the environment gives another setting than its URL");
  return 0;
}
