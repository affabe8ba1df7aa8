#include "os/network/fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <new>

namespace os::http {
namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct ShareDeleter {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};

// The body buffer starts at the announced length, within reason; it grows
// when more arrives.
constexpr curl_off_t kMostBodyBytesReservedAhead = 1 << 20;

// Sets options in order, each checked; after the first that fails the rest
// are skipped, and Result() is that failure.
class Options {
 public:
  explicit Options(CURL* handle) : handle_(handle) {}

  template <typename Value>
  void Set(CURLoption option, Value value) {
    if (result_ == CURLE_OK) result_ = curl_easy_setopt(handle_, option, value);
  }

  CURLcode Result() const { return result_; }

 private:
  CURL* handle_;
  CURLcode result_ = CURLE_OK;
};

// Where a transfer's body goes.
struct Receiver {
  CURL* handle;
  std::string body;
};

std::size_t Receive(char* data, std::size_t size, std::size_t count, void* destination) {
  auto& receiver = *static_cast<Receiver*>(destination);
  const std::size_t bytes = size * count;
  try {
    if (receiver.body.empty()) {
      curl_off_t announced = -1;
      if (curl_easy_getinfo(receiver.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
              CURLE_OK &&
          announced > 0) {
        receiver.body.reserve(static_cast<std::size_t>(
            std::min(announced, kMostBodyBytesReservedAhead)));
      }
    }
    receiver.body.append(data, bytes);
  } catch (const std::bad_alloc&) {
    return 0;  // curl then ends the transfer with a write error
  }
  return bytes;
}

long Milliseconds(std::chrono::milliseconds duration) { return static_cast<long>(duration.count()); }

// curl's words for a failure: the error buffer's detail when it has one.
std::string Reason(CURLcode code, const std::array<char, CURL_ERROR_SIZE>& details) {
  return details[0] != '\0' ? std::string(details.data()) : std::string(curl_easy_strerror(code));
}

// The options every connection shares: never a proxy or bypass list of the
// environment, no signals (the transfer may run on any thread), the time
// limits.
void SetConnectionOptions(Options& options, const std::string& proxy, long transferTimeoutMs) {
  options.Set(CURLOPT_PROXY, proxy.c_str());
  options.Set(CURLOPT_NOPROXY, "");
  options.Set(CURLOPT_NOSIGNAL, 1L);
  options.Set(CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(kConnectTimeout));
  options.Set(CURLOPT_TIMEOUT_MS, transferTimeoutMs);
}

void SetCredentials(Options& options, CURLoption userOption, CURLoption passwordOption,
                    const std::optional<Credentials>& credentials) {
  if (!credentials) return;
  options.Set(userOption, credentials->userName.c_str());
  options.Set(passwordOption, credentials->password.c_str());
}

}  // namespace

CurlLibrary::CurlLibrary() {
  // A failure is not kept here: curl_easy_init() then fails in each fetch,
  // which reports it as its own.
  static_cast<void>(curl_global_init(CURL_GLOBAL_DEFAULT));
}

CurlLibrary::~CurlLibrary() { curl_global_cleanup(); }

struct ConnectionPool::Share {
  std::unique_ptr<CURLSH, ShareDeleter> handle;
  CURLSHcode setUp = CURLSHE_OK;
};

ConnectionPool::ConnectionPool() : share_(std::make_unique<Share>()) {
  share_->handle.reset(curl_share_init());
  if (!share_->handle) {
    share_->setUp = CURLSHE_NOMEM;
    return;
  }
  for (const curl_lock_data shared :
       {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
    if (share_->setUp == CURLSHE_OK) {
      share_->setUp = curl_share_setopt(share_->handle.get(), CURLSHOPT_SHARE, shared);
    }
  }
}

ConnectionPool::~ConnectionPool() = default;

std::expected<Answer, std::string> Fetch(const FetchRequest& request) {
  const ConnectionPool::Share& share = request.connections.Get();
  if (share.setUp != CURLSHE_OK) return std::unexpected(curl_share_strerror(share.setUp));
  // The buffers outlive the handle that writes into them.
  std::array<char, CURL_ERROR_SIZE> details{};
  Receiver receiver{.handle = nullptr, .body = {}};
  const Easy handle(curl_easy_init());
  if (!handle) return std::unexpected("curl_easy_init failed");
  receiver.handle = handle.get();
  Options options(handle.get());
  options.Set(CURLOPT_ERRORBUFFER, details.data());
  options.Set(CURLOPT_URL, request.url.c_str());
  options.Set(CURLOPT_PROTOCOLS_STR, "http,https");
  options.Set(CURLOPT_HTTPGET, 1L);
  options.Set(CURLOPT_FOLLOWLOCATION, 0L);
  options.Set(CURLOPT_SSL_VERIFYPEER, 1L);
  options.Set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.certificateAuthorities.empty()) {
    options.Set(CURLOPT_CAINFO, request.certificateAuthorities.c_str());
  }
  SetConnectionOptions(options, request.proxy, Milliseconds(kTransferTimeout));
  if (!request.proxy.empty()) options.Set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  SetCredentials(options, CURLOPT_PROXYUSERNAME, CURLOPT_PROXYPASSWORD, request.proxyCredentials);
  SetCredentials(options, CURLOPT_USERNAME, CURLOPT_PASSWORD, request.serverCredentials);
  options.Set(CURLOPT_SHARE, share.handle.get());
  options.Set(CURLOPT_WRITEFUNCTION, &Receive);
  options.Set(CURLOPT_WRITEDATA, static_cast<void*>(&receiver));
  if (options.Result() != CURLE_OK) return std::unexpected(Reason(options.Result(), details));

  const CURLcode result = curl_easy_perform(handle.get());
  Answer answer;
  if (result == CURLE_OK) {
    const CURLcode info = curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    if (info != CURLE_OK) return std::unexpected(curl_easy_strerror(info));
    answer.body = std::move(receiver.body);
    return answer;
  }
  // A proxy that refuses the tunnel until it gets credentials has answered
  // too, with its 407 and no body.
  long tunnelStatus = 0;
  if (curl_easy_getinfo(handle.get(), CURLINFO_HTTP_CONNECTCODE, &tunnelStatus) == CURLE_OK &&
      tunnelStatus == 407) {
    answer.status = tunnelStatus;
    return answer;
  }
  return std::unexpected(Reason(result, details));
}

std::expected<void, std::string> CheckConnection(std::string_view host, std::uint16_t port) {
  std::array<char, CURL_ERROR_SIZE> details{};
  const Easy handle(curl_easy_init());
  if (!handle) return std::unexpected("curl_easy_init failed");
  // With an http:// URL, CONNECT_ONLY makes curl stop after the TCP connect.
  const std::string url = "http://" + std::string(host) + ":" + std::to_string(port) + "/";
  Options options(handle.get());
  options.Set(CURLOPT_ERRORBUFFER, details.data());
  options.Set(CURLOPT_URL, url.c_str());
  options.Set(CURLOPT_CONNECT_ONLY, 1L);
  SetConnectionOptions(options, "", Milliseconds(kConnectTimeout));
  if (options.Result() != CURLE_OK) return std::unexpected(Reason(options.Result(), details));
  const CURLcode result = curl_easy_perform(handle.get());
  if (result != CURLE_OK) return std::unexpected(Reason(result, details));
  return {};
}

}  // namespace os::http
