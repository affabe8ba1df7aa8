// The product-list download: an HTTPS GET of the product-list URL, directly
// or through the proxy of the user's Internet settings, and the conversion of
// the UTF-8 body into UTF-16 text.
//
// The exchange, as the server and the proxy see it:
// - no proxy setting: a forced connection check (a TCP connection without a
//   request), then two GETs of the URL on one connection, the list being the
//   second answer's body;
// - a proxy setting: a probing GET of the URL through a tunnel of its own,
//   then two GETs through one new tunnel.
// A first answer of 401 or 407 is retried once with an empty user name and
// password, which the second GET carries too.  Every step gives up after the
// time-outs of os/network/fetch.h (5 s to connect, 10 s for an exchange).
// Nothing is shown to the user and nothing is logged: a failure says why in
// its detail, for the caller to tell.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "os/message_boxes/message_detail.h"
#include "os/network/internet_settings.h"
#include "os/network/network_links.h"
#include "productlist/model_list.h"

struct ProductListDownload {
  std::string url;  // the list's URL: ProductListUrl(), or a test server's
  // Asked first: without a network the download fails at once, before any
  // request.
  const os::http::NetworkLinks& links;
  // The user's proxy setting (os::ReadProxySetting()); none: directly.
  std::optional<os::ProxySetting> proxy = {};
  // A PEM file of the certificate authorities to trust in place of the
  // system's store (a test server's); empty: the system's store.
  std::filesystem::path certificateAuthorities = {};
};

// The list's text when the server accepted the request (200, after at most
// one retry with empty credentials following a 401 or 407) and answered it a
// second time with 200, whose body became the text (an empty body gives the
// empty text, malformed UTF-8 the replacement character U+FFFD); otherwise
// why not: the URL, the step and the reason.  Touches nothing but what
// download names, so it may run on any thread.
[[nodiscard]] std::expected<std::u16string, os::MessageDetail> DownloadProductList(
    const ProductListDownload& download);

// The product list on a server: the real source.
class ProductListServer final : public ProductListSource {
 public:
  explicit ProductListServer(ProductListDownload download) : download_(std::move(download)) {}
  [[nodiscard]] std::expected<std::u16string, os::MessageDetail> Download() const override {
    return DownloadProductList(download_);
  }

 private:
  ProductListDownload download_;
};

// The maker's server (ProductListUrl()), through the proxy that the user's
// setting names now, checked against the system's certificate store.
[[nodiscard]] ProductListServer MakersProductListServer(const os::http::NetworkLinks& links);
