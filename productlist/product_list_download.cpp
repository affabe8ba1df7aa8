#include "productlist/product_list_download.h"

#include <utility>

#include "os/network/fetch.h"
#include "os/network/url.h"
#include "os/text/text_encoding.h"
#include "productlist/product_list_url.h"
#include "productlist/proxy_text.h"

namespace http = os::http;

namespace {

// Room for the URL's host and path, in UTF-16 characters with a terminator.
constexpr std::size_t kHostRoom = 64;
constexpr std::size_t kPathRoom = 64;

constexpr long kStatusOk = 200;
constexpr long kStatusUnauthorized = 401;
constexpr long kStatusProxyAuthenticationRequired = 407;

// The route through the proxy of the user's setting: the proxy as curl takes
// it, and the setting's credentials for it.
struct ProxyRoute {
  std::string proxy;
  std::optional<http::Credentials> credentials;
};

// The route through the proxy text of the setting; nullopt when that text
// names no host or port 0 (MakeProxyText() always writes a colon and a port).
std::optional<ProxyRoute> ProxyRouteOf(const os::ProxySetting& setting) {
  const std::u16string text = MakeProxyText(setting.server);
  const auto colon = text.rfind(u':');
  if (colon == 0 || text.substr(colon + 1) == u"0") return std::nullopt;
  ProxyRoute route{.proxy = "http://" + os::Utf16ToUtf8(text), .credentials = std::nullopt};
  // The setting's credentials belong to the proxy it names, and to no other.
  if (text == setting.server && (!setting.userName.empty() || !setting.password.empty())) {
    route.credentials = http::Credentials{.userName = setting.userName, .password = setting.password};
  }
  return route;
}

http::FetchRequest GetThrough(const ProductListDownload& download,
                              const std::optional<ProxyRoute>& route,
                              http::ConnectionPool& connections) {
  return {.url = download.url,
          .proxy = route ? route->proxy : std::string(),
          .proxyCredentials = route ? route->credentials : std::nullopt,
          .certificateAuthorities = download.certificateAuthorities,
          .connections = connections};
}

std::string StatusReason(long status) {
  return "the server answered HTTP " + std::to_string(status);
}

}  // namespace

std::expected<std::u16string, os::MessageDetail> DownloadProductList(
    const ProductListDownload& download) {
  const auto failure = [&](std::string step, std::string reason) {
    return std::unexpected(os::MessageDetail{.subject = os::Utf8ToUtf16(download.url),
                                             .step = std::move(step),
                                             .reason = std::move(reason)});
  };

  const auto parts = http::ParseUrl(download.url);
  if (!parts) return failure("", "not a URL");
  if (parts->scheme != "https" && parts->scheme != "http") {
    return failure("", "not an HTTP or HTTPS URL");
  }
  if (os::Utf8ToUtf16(parts->host).size() >= kHostRoom ||
      os::Utf8ToUtf16(parts->path).size() >= kPathRoom) {
    return failure("", "the host name or path is longer than 63 characters");
  }
  if (!download.links.AnyLinkUp()) return failure("", "the machine has no network");

  std::optional<ProxyRoute> route;
  if (download.proxy) {
    route = ProxyRouteOf(*download.proxy);
    if (!route) return failure("", "the proxy setting names no usable proxy");
    // A first GET through the proxy shows that it works, whatever it
    // answers, before the request proper goes through a tunnel of its own.
    // curl's own "Accept: */*" is the probe's one header.
    http::ConnectionPool probeConnections;
    const auto probe = http::Fetch(GetThrough(download, route, probeConnections));
    if (!probe) return failure("GET", probe.error());
  } else {
    const auto connected = http::CheckConnection(parts->host, parts->port);
    if (!connected) return failure("connect", connected.error());
  }

  http::ConnectionPool connections;
  http::FetchRequest request = GetThrough(download, route, connections);
  auto answer = http::Fetch(request);
  if (answer && (answer->status == kStatusUnauthorized ||
                 answer->status == kStatusProxyAuthenticationRequired)) {
    request.serverCredentials = http::Credentials{};
    answer = http::Fetch(request);
  }
  if (!answer) return failure("GET", answer.error());
  if (answer->status != kStatusOk) return failure("GET", StatusReason(answer->status));

  // The list is the body of a second answer to the same request, and that
  // answer has to be a 200 as well: an error page is no product list.
  answer = http::Fetch(request);
  if (!answer) return failure("GET", answer.error());
  if (answer->status != kStatusOk) return failure("GET", StatusReason(answer->status));
  return os::Utf8ToUtf16(answer->body);
}

ProductListServer MakersProductListServer(const http::NetworkLinks& links) {
  return ProductListServer({.url = ProductListUrl(), .links = links, .proxy = os::ReadProxySetting()});
}
