#include "os/network/internet_settings.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "os/text/text_encoding.h"

namespace os {
namespace {

// Most specific first, as curl and the other command-line tools read them.
constexpr std::array<const char*, 4> kProxyVariables = {
    "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};

// curl's port for a proxy URL without one.
constexpr std::string_view kDefaultProxyPort = "1080";

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes become their bytes; a '%' not followed by two hex digits stays.
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexDigitValue(text[i + 1]);
      const int low = HexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The port as a number from 1 to 65535, or nullopt.
std::optional<unsigned> ParsePort(std::string_view port) {
  if (port.empty() || port.size() > 5) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (error != std::errc() || end != port.data() + port.size()) return std::nullopt;
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ProxySetting> ParseProxyUrl(std::string_view url) {
  std::string_view rest = url;
  if (const auto schemeEnd = rest.find("://"); schemeEnd != std::string_view::npos) {
    if (LowerCase(rest.substr(0, schemeEnd)) != "http") return std::nullopt;
    rest.remove_prefix(schemeEnd + 3);
  }
  // The authority ends where the path, query or fragment starts.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));

  ProxySetting setting;
  std::string_view hostAndPort = authority;
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userInfo = authority.substr(0, at);
    hostAndPort = authority.substr(at + 1);
    const auto colon = userInfo.find(':');
    setting.userName = PercentDecode(userInfo.substr(0, colon));
    if (colon != std::string_view::npos) {
      setting.password = PercentDecode(userInfo.substr(colon + 1));
    }
  }

  std::string_view host;
  std::string_view port;
  if (hostAndPort.starts_with('[')) {
    const auto close = hostAndPort.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = hostAndPort.substr(0, close + 1);
    const std::string_view after = hostAndPort.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return std::nullopt;
      port = after.substr(1);
    }
  } else {
    const auto colon = hostAndPort.find(':');
    host = hostAndPort.substr(0, colon);
    if (colon != std::string_view::npos) port = hostAndPort.substr(colon + 1);
  }
  if (host.empty() || host == "[]") return std::nullopt;
  if (port.empty()) port = kDefaultProxyPort;
  const auto portNumber = ParsePort(port);
  if (!portNumber) return std::nullopt;

  setting.server = Utf8ToUtf16(std::string(host) + ":" + std::to_string(*portNumber));
  return setting;
}

std::optional<ProxySetting> ReadProxySetting() {
  for (const char* name : kProxyVariables) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return ParseProxyUrl(value);
  }
  return std::nullopt;
}

}  // namespace os
