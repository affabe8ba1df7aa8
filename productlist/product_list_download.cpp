#include "productlist/product_list_download.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "os/message_boxes/message_detail.h"
#include "os/network/internet_settings.h"
#include "os/text/text_encoding.h"
#include "productlist/product_list_url.h"
#include "productlist/proxy_text.h"

namespace http = os::http;

namespace {

constexpr std::uint32_t kStatusOk = 200;
constexpr std::uint32_t kStatusUnauthorized = 401;
constexpr std::uint32_t kStatusProxyAuthenticationRequired = 407;

// The body buffer starts at the announced length, within reason; it grows
// when more arrives.
constexpr std::uint32_t kMostBodyBytesReservedAhead = 1 << 20;

constexpr std::u16string_view kProbeHeaders = u"Accept: */*\r\n\r\n";

std::optional<unsigned> RequestFlagsFor(http::Scheme scheme) {
  constexpr unsigned kPlain =
      http::kFlagReload | http::kFlagNoCacheWrite | http::kFlagNoAutoRedirect;
  switch (scheme) {
    case http::Scheme::kHttp: return kPlain;
    case http::Scheme::kHttps: return kPlain | http::kFlagSecure;
    case http::Scheme::kOther: return std::nullopt;
  }
  return std::nullopt;
}

void NoteHttpStatus(std::uint32_t status) {
  os::NoteFailure("GET", "the server answered HTTP " + std::to_string(status));
}

// Sends until the answer is 200, retrying once with empty credentials after a
// first 401 or 407.  True when the answer is 200.
[[nodiscard]] bool SendUntilAccepted(http::Request& request) {
  bool retried = false;
  for (;;) {
    std::uint32_t status = 0;
    if (!request.Send() || !request.QueryStatusCode(status)) return false;
    if (status == kStatusOk) return true;
    const bool asksForCredentials =
        status == kStatusUnauthorized || status == kStatusProxyAuthenticationRequired;
    if (!asksForCredentials || retried) {
      NoteHttpStatus(status);
      return false;
    }
    if (!request.SetUserName(u"") || !request.SetPassword(u"")) return false;
    retried = true;
  }
}

// Reads the whole body of the request's answer, piece by piece.
[[nodiscard]] bool ReadBody(ProductListRequest& record, std::uint32_t announcedLength,
                            std::string& body) {
  body.reserve(std::min(announcedLength, kMostBodyBytesReservedAhead));
  for (;;) {
    std::size_t bytesRead = 0;
    if (!record.request->Read(record.readBuffer, bytesRead)) return false;
    if (bytesRead == 0) return true;
    const auto piece = std::span(record.readBuffer).first(bytesRead);
    body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  }
}

}  // namespace

std::unique_ptr<http::Session> OpenProxySession() {
  const auto setting = os::ReadProxySetting();
  const std::u16string proxyText =
      MakeProxyText(setting ? std::optional<std::u16string_view>(setting->server) : std::nullopt);
  return http::Session::Open(http::AccessType::kProxy, proxyText);
}

bool OpenProductListRequest(ProductListRequest& request, std::u16string_view url) {
  request.readBuffer.assign(ProductListRequest::kReadPieceBytes, std::byte{0});

  if (!http::CrackUrl(url, request.urlParts)) return false;
  if (request.urlParts.host.size() >= ProductListRequest::kHostRoom ||
      request.urlParts.path.size() >= ProductListRequest::kPathRoom) {
    return false;
  }
  const auto flags = RequestFlagsFor(request.urlParts.scheme);
  if (!flags) return false;

  unsigned connection = 0;
  if (!http::GetConnectedState(connection)) {
    os::NoteFailure("", "the machine has no network");
    return false;
  }

  if ((connection & http::kConnectionProxy) != 0) {
    // A first GET through the proxy shows that it works before the request
    // proper goes through a session of its own.
    auto probeSession = OpenProxySession();
    if (!probeSession) return false;
    if (!probeSession->OpenUrl(url, kProbeHeaders, http::kFlagNoCacheWrite)) return false;
    probeSession.reset();
    request.session = OpenProxySession();
  } else {
    if (!http::CheckConnection(url)) return false;
    request.session = http::Session::Open(http::AccessType::kPreconfigured);
  }
  if (!request.session) return false;

  request.connection = request.session->Connect(request.urlParts.host, request.urlParts.port);
  if (!request.connection) return false;
  request.request = request.connection->OpenGetRequest(request.urlParts.path, *flags);
  return request.request != nullptr;
}

bool DownloadProductList(std::u16string& text) {
  return DownloadProductList(text, ProductListUrl());
}

bool DownloadProductList(std::u16string& text, std::u16string_view url) {
  const os::MessageSubject subject{std::u16string(url)};
  ProductListRequest record;
  if (!OpenProductListRequest(record, url)) return false;
  if (!SendUntilAccepted(*record.request)) return false;

  // The list is the body of a second answer to the same request, and that
  // answer has to be a 200 as well: an error page is no product list.
  std::uint32_t status = 0;
  if (!record.request->Send() || !record.request->QueryStatusCode(status)) return false;
  if (status != kStatusOk) {
    NoteHttpStatus(status);
    return false;
  }
  std::uint32_t announcedLength = 0;
  if (!record.request->QueryContentLength(announcedLength)) announcedLength = 0;

  std::string body;
  if (!ReadBody(record, announcedLength, body)) return false;
  text = os::Utf8ToUtf16(body);
  return true;
}
