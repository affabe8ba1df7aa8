#include "os/network/url.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

namespace os::http {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// One part of a parsed URL; nullopt when the URL has none.
std::optional<std::string> Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
  const std::unique_ptr<char, TextDeleter> owner(text);
  return std::string(text);
}

}  // namespace

std::optional<UrlParts> ParseUrl(const std::string& url) {
  const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  if (Part(parsed.get(), CURLUPART_USER) || Part(parsed.get(), CURLUPART_PASSWORD)) {
    return std::nullopt;
  }
  const auto scheme = Part(parsed.get(), CURLUPART_SCHEME);
  const auto host = Part(parsed.get(), CURLUPART_HOST);
  const auto port = Part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  const auto path = Part(parsed.get(), CURLUPART_PATH);
  if (!scheme || !host || !port || !path) return std::nullopt;

  UrlParts parts{.scheme = *scheme, .host = *host, .port = 0, .path = *path};
  const auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), parts.port);
  if (error != std::errc() || end != port->data() + port->size() || parts.port == 0) {
    return std::nullopt;
  }
  if (const auto query = Part(parsed.get(), CURLUPART_QUERY)) parts.path += "?" + *query;
  return parts;
}

}  // namespace os::http
