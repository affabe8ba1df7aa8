// The parts of a URL, read the way curl reads it when it fetches the URL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace os::http {

struct UrlParts {
  std::string scheme;       // in lower case: "https", "http", "ftp", ...
  std::string host;         // as written; an IPv6 address keeps its brackets ("[::1]")
  std::uint16_t port = 0;   // 1 to 65535; the scheme's own when the URL names none
  std::string path;         // "/" when the URL has none; with its query, without the fragment
};

// The parts of url ("scheme://host[:port][/path][?query][#fragment]"), or
// nullopt when curl cannot read it (no scheme, a scheme curl does not know,
// no host, a port above 65535), when it names port 0, or when it carries a
// user name or password.
[[nodiscard]] std::optional<UrlParts> ParseUrl(const std::string& url);

}  // namespace os::http
