// The product-list download: one HTTPS GET of the product-list URL, directly
// or through the proxy of the user's Internet settings, and the conversion of
// the UTF-8 body into UTF-16 text.
//
// The exchange, as the server and the proxy see it:
// - no proxy setting: a forced connection check (a TCP connection without a
//   request), then two GETs of the URL, the list being the second answer's
//   body;
// - a proxy setting: a probing GET of the URL through the proxy, then two
//   GETs through a new proxy session.
// A first answer of 401 or 407 is retried once with an empty user name and
// password.  Nothing is shown to the user and nothing is logged.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/network/http.h"

// The state of one download.  The handles close in the order request,
// connection, session when the record goes away, also after a failure.
struct ProductListRequest {
  static constexpr std::size_t kHostRoom = 64;        // characters, terminator included
  static constexpr std::size_t kPathRoom = 64;        // characters, terminator included
  static constexpr std::size_t kReadPieceBytes = 1024;

  os::http::UrlParts urlParts;
  std::unique_ptr<os::http::Session> session;
  std::unique_ptr<os::http::Connection> connection;
  std::unique_ptr<os::http::Request> request;
  std::vector<std::byte> readBuffer;  // one piece of the body
};

// Downloads the list at ProductListUrl() into text.  True when the server
// accepted the request (200, after at most one retry with empty credentials
// following a 401 or 407) and answered it a second time with 200, whose body
// became the text (an empty body gives the empty text); false otherwise, with
// text left as it was.
[[nodiscard]] bool DownloadProductList(std::u16string& text);

// The same download from another URL (a test server).
[[nodiscard]] bool DownloadProductList(std::u16string& text, std::u16string_view url);

// Cracks url into request.urlParts and opens the session, connection and GET
// request into request; true when the request is ready to send.  Fails at
// once, before any request, when the machine has no network.
[[nodiscard]] bool OpenProductListRequest(ProductListRequest& request, std::u16string_view url);

// A new session through the proxy of the user's settings (see proxy_text.h),
// or null.
[[nodiscard]] std::unique_ptr<os::http::Session> OpenProxySession();
