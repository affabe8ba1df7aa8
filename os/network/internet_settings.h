// The user's Internet settings: which proxy the user wants HTTPS to go
// through.
//
// On Linux that setting is the standard environment: the first non-empty one
// of https_proxy, HTTPS_PROXY, all_proxy and ALL_PROXY.  Its value is a proxy
// URL ("http://user:password@host:port/", the scheme, credentials, port and
// path optional).  The setting is offered as its "ProxyServer" text, host and
// port only; the credentials are kept apart and are never to be logged or
// shown.  Only HTTP proxies are understood: a value with another scheme
// (socks5://, https://) is not a setting this program can use, and reads as
// no setting at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os {

struct ProxySetting {
  // "host:port": the host as written (an IPv6 literal keeps its brackets),
  // the port as a plain decimal number; 1080, the customary proxy port, when
  // none is written.  Never holds a scheme, credentials or path.
  std::u16string server;
  // Percent-decoded UTF-8; empty when the URL carries none.  Secret.
  std::string userName;
  std::string password;
};

// The proxy setting of the current environment, or nullopt when there is
// none the program can use.
[[nodiscard]] std::optional<ProxySetting> ReadProxySetting();

// The proxy setting written as one proxy URL, or nullopt when the text is
// empty, names another scheme than http, has no host, or has a port that is
// not a decimal number from 1 to 65535.  Such a port is not read up to its
// first letter or cut to 16 bits, as the "ProxyServer" text is (see
// productlist/proxy_text.h): a URL that curl and every other program refuse
// names no proxy the user meant, so it is no setting, as a socks5:// one is.
[[nodiscard]] std::optional<ProxySetting> ParseProxyUrl(std::string_view url);

}  // namespace os
