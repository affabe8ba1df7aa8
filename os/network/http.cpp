/*
 * An HTTP client over libcurl. A Session fixes a ProxyRoute, either from the stored setting or
 * from a given proxy text. Its OpenUrl, or a Connection's OpenGetRequest, prepares a curl handle
 * with the shared options and header lines. Request::Send performs the whole exchange at once and
 * keeps the body in memory; Read then hands it out from an offset. libcurl's global set-up happens
 * lazily on first use, and the test certificate file is process-wide static state read each time a
 * handle is configured.
 */
#include "os/network/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

#include "os/message_boxes/message_detail.h"
#include "os/network/network_links.h"
#include "os/network/internet_settings.h"
#include "os/service.h"
#include "os/text/text_encoding.h"

namespace os::http {

// Where a session's exchanges go: directly (empty proxy) or through an HTTP
// proxy, with the credentials that the user's setting holds for it.
struct ProxyRoute {
  std::string proxy;  // "http://host:port", or empty for none
  std::string userName;
  std::string password;
};

namespace {

constexpr long kConnectTimeoutMs = 5000;
constexpr long kExchangeTimeoutMs = 10000;

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// curl_global_init runs once, on the first call from any thread, as a function-local static's
// initialiser; a failure is kept, and every later call returns false without trying again.
bool CurlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Empty until TrustCertificateAuthoritiesForTesting sets it; every ConfigureExchange reads it,
// without a lock, to point the handle at that PEM file.
std::string& TestAuthoritiesFile() {
  static std::string path;
  return path;
}

template <typename Value>
[[nodiscard]] bool Set(CURL* handle, CURLoption option, Value value) {
  return curl_easy_setopt(handle, option, value) == CURLE_OK;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// At most five characters, all digits, nothing left over, and 1 to 65535: "8080" gives 8080, while
// "0", "65536", "+80" and "80x" give none.
std::optional<std::uint16_t> ParsePort(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// "host:port" for a URL; an IPv6 address gets its brackets.
std::string Authority(std::string_view host, std::uint16_t port) {
  std::string authority;
  // A host with a colon and no bracket is taken as a bare IPv6 address: "::1" and 8080 give
  // "[::1]:8080", while "[::1]" stays as it is.
  if (host.find(':') != std::string_view::npos && !host.starts_with('[')) {
    authority = "[" + std::string(host) + "]";
  } else {
    authority = host;
  }
  return authority + ":" + std::to_string(port);
}

// Write callback: appends each chunk to the std::string passed as CURLOPT_WRITEDATA and reports
// every byte as taken.
std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// The options every exchange shares: time-outs, certificate checks, no
// redirects, the route, and where the body goes.
[[nodiscard]] bool ConfigureExchange(CURL* handle, const std::string& url, const ProxyRoute& route,
                                     std::string* body) {
  // The && chain stops at the first option curl refuses, and the whole configuration then reports
  // false.
  bool ok = Set(handle, CURLOPT_URL, url.c_str()) &&
            Set(handle, CURLOPT_PROTOCOLS_STR, "http,https") &&
            Set(handle, CURLOPT_HTTPGET, 1L) &&
            Set(handle, CURLOPT_FOLLOWLOCATION, 0L) &&
            Set(handle, CURLOPT_NOSIGNAL, 1L) &&
            Set(handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) &&
            Set(handle, CURLOPT_TIMEOUT_MS, kExchangeTimeoutMs) &&
            Set(handle, CURLOPT_SSL_VERIFYPEER, 1L) &&
            Set(handle, CURLOPT_SSL_VERIFYHOST, 2L) &&
            // Set explicitly so that curl never picks a proxy or a bypass
            // list from the environment on its own.
            Set(handle, CURLOPT_PROXY, route.proxy.c_str()) &&
            Set(handle, CURLOPT_NOPROXY, "") &&
            Set(handle, CURLOPT_WRITEFUNCTION, &AppendBody) &&
            Set(handle, CURLOPT_WRITEDATA, static_cast<void*>(body));
  if (ok && !route.proxy.empty()) {
    ok = Set(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    // Proxy credentials are passed to curl only when at least one of them is non-empty.
    if (ok && (!route.userName.empty() || !route.password.empty())) {
      ok = Set(handle, CURLOPT_PROXYUSERNAME, route.userName.c_str()) &&
           Set(handle, CURLOPT_PROXYPASSWORD, route.password.c_str());
    }
  }
  if (ok && !TestAuthoritiesFile().empty()) {
    ok = Set(handle, CURLOPT_CAINFO, TestAuthoritiesFile().c_str());
  }
  return ok;
}

// Header lines separated by CR LF; empty lines are left out.
[[nodiscard]] bool ParseHeaderLines(std::u16string_view headers, CurlList& list) {
  // Splits on CR LF: "A: 1\r\n\r\nB: 2" appends "A: 1" and "B: 2" and skips the empty line; a
  // trailing CR LF ends the loop because start reaches the size.
  const std::string text = Utf16ToUtf8(headers);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      curl_slist* grown = curl_slist_append(list.get(), text.substr(start, end - start).c_str());
      if (grown == nullptr) return false;
      // curl_slist_append returns the list's head, which is the old head when the list was not
      // empty, so ownership is released before being taken back through the returned pointer; a
      // reset without the release would free the list still in use.
      static_cast<void>(list.release());
      list.reset(grown);
    }
    start = end + 2;
  }
  return true;
}

std::optional<ProxyRoute> RouteThroughProxyText(std::u16string_view proxyText) {
  const std::string text = Utf16ToUtf8(proxyText);
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  if (!ParsePort(std::string_view(text).substr(colon + 1))) return std::nullopt;
  ProxyRoute route{.proxy = "http://" + text, .userName = {}, .password = {}};
  // The setting's credentials belong to the proxy it names, and to no other.
  if (const auto setting = ReadProxySetting(); setting && setting->server == proxyText) {
    route.userName = setting->userName;
    route.password = setting->password;
  }
  return route;
}

ProxyRoute PreconfiguredRoute() {
  const auto setting = ReadProxySetting();
  if (!setting) return {};
  return {.proxy = "http://" + Utf16ToUtf8(setting->server),
          .userName = setting->userName,
          .password = setting->password};
}

}  // namespace

// One exchange's handle and what Send leaves. The header list is kept here because curl uses it
// for as long as the handle does. body collects the answer and readOffset is how much Read has
// handed out. status and contentLength are meaningful only while answered is true, and a length of
// -1 means unknown.
struct Request::State {
  CurlEasy handle;
  CurlList headers;
  std::string body;
  std::size_t readOffset = 0;
  bool answered = false;
  long status = 0;
  curl_off_t contentLength = -1;
};

namespace {

// Returns null when any step fails: curl not ready, no handle, an option refused, or a header line
// not appended. The body pointer given to curl points into the heap-allocated State, which keeps
// its address when the unique_ptr moves into a Request.
std::unique_ptr<Request::State> PrepareExchange(const std::string& url, const ProxyRoute& route,
                                                std::u16string_view headers) {
  if (!CurlReady()) return nullptr;
  auto state = std::make_unique<Request::State>();
  state->handle.reset(curl_easy_init());
  if (!state->handle) return nullptr;
  if (!ConfigureExchange(state->handle.get(), url, route, &state->body)) return nullptr;
  if (!ParseHeaderLines(headers, state->headers)) return nullptr;
  // CURLOPT_HTTPHEADER is set only when some header line was given; otherwise curl's default
  // headers stay.
  if (state->headers && !Set(state->handle.get(), CURLOPT_HTTPHEADER, state->headers.get())) {
    return nullptr;
  }
  return state;
}

}  // namespace

// The two flags are set independently, so kConnectionProxy can be set with no link up; the result
// reports only whether a link is up.
bool GetConnectedState(unsigned& flags) {
  flags = 0;
  const bool connected = Service<NetworkLinks>::Get().AnyLinkUp();
  if (connected) flags |= kConnectionLan;
  if (ReadProxySetting()) flags |= kConnectionProxy;
  return connected;
}

// Only the URL's host and port matter; the probe goes over plain TCP and succeeds once the
// connection is made.
bool CheckConnection(std::u16string_view url) {
  UrlParts parts;
  if (!CrackUrl(url, parts) || !CurlReady()) return false;
  const CurlEasy handle(curl_easy_init());
  if (!handle) return false;
  // An http:// URL with CONNECT_ONLY makes curl stop after the TCP connect.
  const std::string target = "http://" + Authority(Utf16ToUtf8(parts.host), parts.port) + "/";
  // Both time limits are the connect limit, and proxy and bypass list are set empty, so the probe
  // goes straight to the host within five seconds whatever the environment holds.
  const bool ok = Set(handle.get(), CURLOPT_URL, target.c_str()) &&
                  Set(handle.get(), CURLOPT_CONNECT_ONLY, 1L) &&
                  Set(handle.get(), CURLOPT_NOSIGNAL, 1L) &&
                  Set(handle.get(), CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) &&
                  Set(handle.get(), CURLOPT_TIMEOUT_MS, kConnectTimeoutMs) &&
                  Set(handle.get(), CURLOPT_PROXY, "") &&
                  Set(handle.get(), CURLOPT_NOPROXY, "");
  if (!ok) return false;
  const CURLcode result = curl_easy_perform(handle.get());
  // Only a failure is noted, with curl's text.
  if (result != CURLE_OK) NoteFailure("connect", curl_easy_strerror(result));
  return result == CURLE_OK;
}

bool CrackUrl(std::u16string_view url, UrlParts& parts) {
  const std::string text = Utf16ToUtf8(url);
  const auto schemeEnd = text.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) return false;
  const std::string scheme = LowerCase(std::string_view(text).substr(0, schemeEnd));
  const std::string_view rest = std::string_view(text).substr(schemeEnd + 3);
  const auto authorityEnd = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, authorityEnd);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return false;

  UrlParts cracked;
  // An unrecognised scheme is not refused here: it keeps port 0 unless the authority names one.
  std::uint16_t defaultPort = 0;
  if (scheme == "https") {
    cracked.scheme = Scheme::kHttps;
    defaultPort = 443;
  } else if (scheme == "http") {
    cracked.scheme = Scheme::kHttp;
    defaultPort = 80;
  }

  std::string_view host = authority;
  std::string_view port;
  // For a bracketed host the port colon is searched for only after ']', so "[::1]:80" gives host
  // "[::1]", brackets kept, and port 80; an unclosed bracket is refused. A bare "::1" splits at
  // its first colon, giving an empty host that is refused.
  const auto bracketEnd = authority.starts_with('[') ? authority.find(']') : 0;
  if (bracketEnd == std::string_view::npos) return false;
  const auto colon = authority.find(':', bracketEnd);
  if (colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return false;
  cracked.port = defaultPort;
  if (colon != std::string_view::npos) {
    const auto value = ParsePort(port);
    if (!value) return false;
    cracked.port = *value;
  }

  std::string path(authorityEnd == std::string_view::npos ? std::string_view()
                                                          : rest.substr(authorityEnd));
  path = path.substr(0, path.find('#'));
  if (!path.starts_with('/')) path.insert(0, "/");
  cracked.host = Utf8ToUtf16(host);
  cracked.path = Utf8ToUtf16(path);
  parts = std::move(cracked);
  return true;
}

Session::Session(std::unique_ptr<ProxyRoute> route) : route_(std::move(route)) {}
Session::~Session() = default;

// A preconfigured session always opens, going directly when no setting exists; any other access
// type needs proxy text of the form host:port and otherwise gives null.
std::unique_ptr<Session> Session::Open(AccessType access, std::u16string_view proxy) {
  if (access == AccessType::kPreconfigured) {
    return std::unique_ptr<Session>(new Session(std::make_unique<ProxyRoute>(PreconfiguredRoute())));
  }
  auto route = RouteThroughProxyText(proxy);
  if (!route) return nullptr;
  return std::unique_ptr<Session>(new Session(std::make_unique<ProxyRoute>(std::move(*route))));
}

// Sends at once: the returned Request has already performed its exchange, and a failed send gives
// null; only http and https URLs get this far.
std::unique_ptr<Request> Session::OpenUrl(std::u16string_view url, std::u16string_view headers,
                                          unsigned /*flags*/) const {
  UrlParts parts;
  if (!CrackUrl(url, parts) || parts.scheme == Scheme::kOther) return nullptr;
  auto state = PrepareExchange(Utf16ToUtf8(url), *route_, headers);
  if (!state) return nullptr;
  std::unique_ptr<Request> request(new Request(std::move(state)));
  if (!request->Send()) return nullptr;
  return request;
}

// The Connection copies the session's route, so it stays usable after the Session is gone.
std::unique_ptr<Connection> Session::Connect(std::u16string_view host, std::uint16_t port) const {
  if (host.empty()) return nullptr;
  return std::unique_ptr<Connection>(new Connection(*route_, std::u16string(host), port));
}

Connection::Connection(const ProxyRoute& route, std::u16string host, std::uint16_t port)
    : route_(std::make_unique<ProxyRoute>(route)), host_(std::move(host)), port_(port) {}
Connection::~Connection() = default;

// Unlike OpenUrl, this does not send the request yet, so Send must come before any status, length
// or Read.
std::unique_ptr<Request> Connection::OpenGetRequest(std::u16string_view object,
                                                    unsigned flags) const {
  if (!object.starts_with(u'/')) return nullptr;
  const bool secure = (flags & kFlagSecure) != 0;
  // Port 0 means the scheme's default: 443 with kFlagSecure, else 80.
  const std::uint16_t port = port_ != 0 ? port_ : (secure ? 443 : 80);
  const std::string url = (secure ? "https://" : "http://") +
                          Authority(Utf16ToUtf8(host_), port) + Utf16ToUtf8(object);
  auto state = PrepareExchange(url, *route_, {});
  if (!state) return nullptr;
  return std::unique_ptr<Request>(new Request(std::move(state)));
}

Request::Request(std::unique_ptr<State> state) : state_(std::move(state)) {}
Request::~Request() = default;

// Clears everything a previous Send left, so the same handle can be sent again, with credentials
// set in between taking effect. curl_easy_perform runs the whole exchange, and the body arrives in
// state.body through AppendBody.
bool Request::Send() {
  State& state = *state_;
  state.body.clear();
  state.readOffset = 0;
  state.answered = false;
  state.status = 0;
  state.contentLength = -1;
  CURL* handle = state.handle.get();
  const CURLcode result = curl_easy_perform(handle);
  if (result == CURLE_OK) {
    // answered needs both the status and the announced length to be readable; curl reports a
    // length of -1 when none was announced.
    state.answered = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &state.status) == CURLE_OK &&
                     curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T,
                                       &state.contentLength) == CURLE_OK;
    return state.answered;
  }
  // A proxy that refuses the tunnel until it gets credentials has answered
  // too, with its 407 and no body.
  long connectStatus = 0;
  if (curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectStatus) == CURLE_OK &&
      connectStatus == 407) {
    state.body.clear();
    state.status = 407;
    state.answered = true;
  }
  // Only a failure that was not a 407 from the proxy is noted.
  if (!state.answered) NoteFailure("GET", curl_easy_strerror(result));
  return state.answered;
}

bool Request::QueryStatusCode(std::uint32_t& status) const {
  if (!state_->answered) return false;
  status = static_cast<std::uint32_t>(state_->status);
  return true;
}

bool Request::QueryContentLength(std::uint32_t& length) const {
  // False before an answer, when the length is unknown (as after a proxy's 407), or when it does
  // not fit in 32 bits.
  if (!state_->answered || state_->contentLength < 0 || state_->contentLength > UINT32_MAX) {
    return false;
  }
  length = static_cast<std::uint32_t>(state_->contentLength);
  return true;
}

// curl_easy_setopt copies string options, so the temporary UTF-8 text may go at once; the name
// takes effect at the next Send.
bool Request::SetUserName(std::u16string_view userName) {
  return Set(state_->handle.get(), CURLOPT_USERNAME, Utf16ToUtf8(userName).c_str());
}

bool Request::SetPassword(std::u16string_view password) {
  return Set(state_->handle.get(), CURLOPT_PASSWORD, Utf16ToUtf8(password).c_str());
}

// Copies from readOffset on and advances it; once the body is used up it still returns true, with
// bytesRead 0 marking the end. A 10-byte body read through a 4-byte buffer gives 4, 4, 2, then 0.
bool Request::Read(std::span<std::byte> buffer, std::size_t& bytesRead) {
  State& state = *state_;
  if (!state.answered) return false;
  bytesRead = std::min(buffer.size(), state.body.size() - state.readOffset);
  std::memcpy(buffer.data(), state.body.data() + state.readOffset, bytesRead);
  state.readOffset += bytesRead;
  return true;
}

// Only handles prepared afterwards use the file, since ConfigureExchange reads the path as each
// request is prepared; an empty path returns to the system's store.
void TrustCertificateAuthoritiesForTesting(std::string pemFile) {
  TestAuthoritiesFile() = std::move(pemFile);
}

}  // namespace os::http
