// The proxy setting's text on its way to the download's proxy: the
// environment's proxy URL parsed into the "ProxyServer" text (ParseProxyUrl,
// and ReadProxySetting from the environment itself), and that text cut into
// the proxy's "host:port" (MakeProxyText).  Nothing goes on the wire.
//
// The input is one environment value; the variable it goes into follows
// from its length (https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY, or
// no_proxy alone); the proxy variables less specific than that one name
// another proxy, the more specific ones are empty.
//
// Invariants: a parsed setting's server is "host:port" with a port from 1 to
// 65535 and holds no scheme, credentials, path, query or fragment; its host
// is a whole field of the URL, never a part of one (a bracketed IPv6 host
// keeps all of its brackets), and the proxy text made from it is the server
// itself (none when it is too long to read), and so is the setting that "http://" and the server parse to; the
// environment gives the setting that its most specific non-empty variable
// gives, even none when its URL is no setting, and no_proxy alone gives
// none; the proxy text of any value is a host without a colon outside its
// leading brackets, a colon, and a decimal port below 65536 without leading
// zeros.
#include <array>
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

// The longest "ProxyServer" value that is read, in UTF-16 units.
constexpr std::size_t kMostServerUnits = 510;

// Whether `host` stands whole in `url`: after the scheme, the credentials or
// the start, and before the port or the end of the authority.
bool IsWholeHostOf(std::string_view host, std::string_view url) {
  for (auto at = url.find(host); at != std::string_view::npos; at = url.find(host, at + 1)) {
    const bool startsField = at == 0 || url[at - 1] == '@' || url.substr(0, at).ends_with("://");
    const std::size_t end = at + host.size();
    const bool endsField = end == url.size() || std::string_view(":/?#").contains(url[end]);
    if (startsField && endsField) return true;
  }
  return false;
}

void CheckHostKept(const os::ProxySetting& setting, std::string_view url) {
  const std::string server = os::Utf16ToUtf8(setting.server);
  const std::string_view host = std::string_view(server).substr(0, server.rfind(':'));
  // The server is UTF-16: bytes that are no UTF-8 come back as U+FFFD.
  FUZZ_CHECK(IsWholeHostOf(host, os::Utf16ToUtf8(os::Utf8ToUtf16(url))),
             "the server's host is not a whole field of the URL");
  if (host.starts_with('[')) {
    FUZZ_CHECK(host.ends_with(']') && host.find(']') == host.size() - 1,
               "a bracketed host lost its closing bracket or kept more");
  } else {
    FUZZ_CHECK(host.find(':') == std::string_view::npos, "a host without brackets holds a colon");
  }
  // A value of more than 510 characters counts as unread: no proxy (no
  // host name is that long).
  FUZZ_CHECK(MakeProxyText(setting.server) ==
                 (setting.server.size() <= kMostServerUnits ? setting.server : u":0"),
             "the proxy text of a setting is neither its server nor none");
  const auto again = os::ParseProxyUrl("http://" + server);
  FUZZ_CHECK(again && again->server == setting.server,
             "the server read as a URL gives another setting");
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

// The variables that name a proxy, most specific first, and no_proxy last.
constexpr std::array<std::string_view, 5> kVariables = {"https_proxy", "HTTPS_PROXY",
                                                        "all_proxy", "ALL_PROXY", "no_proxy"};

// One environment entry of its own, changed in place: setenv() keeps every
// value it ever held and would grow the process by millions of them.
class Variable {
 public:
  explicit Variable(std::string_view name) : prefix_(name.size() + 1) {
    std::memcpy(entry_.data(), name.data(), name.size());
    entry_[name.size()] = '=';
    FUZZ_CHECK(::putenv(entry_.data()) == 0, "putenv failed");
  }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;
  // Sets the value (cut to 4 KB); an empty one counts as unset.
  void Set(std::string_view value) {
    value = value.substr(0, entry_.size() - prefix_ - 1);
    std::memcpy(entry_.data() + prefix_, value.data(), value.size());
    entry_[prefix_ + value.size()] = '\0';
  }

 private:
  std::array<char, 16 + kMostVariableBytes> entry_{};
  std::size_t prefix_;
};

// A proxy in the variables less specific than the chosen one: read only
// when the chosen one is empty.
constexpr std::string_view kDecoyUrl = "http://decoy.example:9";

// Puts `value` into variable `chosen` of kVariables, the decoy into the
// proxy variables after it, and empties those before it.
void SetEnvironment(std::size_t chosen, std::string_view value) {
  static std::array<Variable, kVariables.size()> variables = {
      Variable(kVariables[0]), Variable(kVariables[1]), Variable(kVariables[2]),
      Variable(kVariables[3]), Variable(kVariables[4])};
  for (std::size_t i = 0; i < variables.size(); ++i) {
    variables[i].Set(i == chosen                              ? value
                     : i > chosen && i < kVariables.size() - 1 ? kDecoyUrl
                                                               : "");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An environment value ends at its first NUL.
  std::string_view value(reinterpret_cast<const char*>(data), size);
  value = value.substr(0, value.find('\0'));
  const std::string url(value);

  const auto setting = os::ParseProxyUrl(url);
  if (setting) {
    CheckServer(*setting);
    CheckHostKept(*setting, url);
  }
  CheckProxyText(
      MakeProxyText(setting ? std::optional<std::u16string_view>(setting->server) : std::nullopt));

  // The raw text as a registry value would hold it.
  CheckProxyText(MakeProxyText(os::Utf8ToUtf16(url)));

  if (url.size() > kMostVariableBytes) return 0;
  const std::size_t chosen = size % kVariables.size();
  SetEnvironment(chosen, url);
  const auto fromEnvironment = os::ReadProxySetting();
  if (chosen == kVariables.size() - 1) {
    FUZZ_CHECK(!fromEnvironment, "no_proxy alone gives a proxy");
    return 0;
  }
  if (url.empty()) {
    // An empty variable leaves the word to the less specific ones.
    FUZZ_CHECK(chosen == kVariables.size() - 2 ? !fromEnvironment
                           : fromEnvironment && fromEnvironment->server == u"decoy.example:9",
               "an empty variable does not leave the word to the next one");
    return 0;
  }
  FUZZ_CHECK(fromEnvironment.has_value() == setting.has_value() &&
                 (!setting || (fromEnvironment->server == setting->server &&
                               fromEnvironment->userName == setting->userName &&
                               fromEnvironment->password == setting->password)),
             "the environment gives another setting than its URL");
  return 0;
}
