// HTTP GETs on libcurl: one transfer per call, in curl's own terms.
//
// Conventions:
// - URLs, proxies, user names and passwords are UTF-8 (ASCII in practice);
//   a certificate file is a path as the file system holds it.
// - Every call blocks until it is done.  Reaching a server (TCP and TLS)
//   gives up after kConnectTimeout, a whole transfer after kTransferTimeout.
// - HTTPS verifies the server's certificate chain and host name, against the
//   system's store unless the request names a file of authorities.  Nothing
//   is cached, no redirect is followed, no cookie is kept, and neither a
//   proxy nor a bypass list is ever taken from the environment: a request
//   goes through the proxy it names, or directly.
// - Nothing here holds state of the process: a fetch uses what its request
//   names, so fetches may run on any thread, each with its own
//   ConnectionPool.  CurlLibrary, held by main(), initialises libcurl
//   before any thread starts.
// - A failure is told in curl's own words ("Failed to connect to 127.0.0.1
//   port 1 after 0 ms: Couldn't connect to server").
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace os::http {

inline constexpr std::chrono::milliseconds kConnectTimeout{5000};
inline constexpr std::chrono::milliseconds kTransferTimeout{10000};

// libcurl's global set-up (curl_global_init) for the object's lifetime.  One
// in main(), before any thread starts; the fetches need no other set-up.
class CurlLibrary {
 public:
  CurlLibrary();
  ~CurlLibrary();
  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;
};

// What successive transfers on one curl handle would share (curl's share
// interface): open connections and proxy tunnels, resolved names and TLS
// sessions.  Fetches given the same pool reuse a connection to the same
// server when it is still open, as the server and the proxy see one client
// do.  Use a pool on one thread at a time.  Its connections close when it
// goes.
class ConnectionPool {
 public:
  ConnectionPool();
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  struct Share;  // curl's share handle; opaque outside fetch.cpp
  Share& Get() const { return *share_; }

 private:
  std::unique_ptr<Share> share_;
};

// Credentials in plain text, sent with HTTP Basic.  Empty texts are sent as
// an empty user name and password ("Authorization: Basic Og==").
struct Credentials {
  std::string userName;
  std::string password;
};

struct FetchRequest {
  std::string url;  // "https://host[:port]/path" or "http://..."
  // "http://host:port" of an HTTP proxy to go through (CONNECT for HTTPS);
  // empty: directly.
  std::string proxy = {};
  // For the proxy (Proxy-Authorization), sent with the CONNECT.
  std::optional<Credentials> proxyCredentials = {};
  // For the server (Authorization), sent with the GET.
  std::optional<Credentials> serverCredentials = {};
  // A PEM file of the certificate authorities to trust in place of the
  // system's store (a test's throwaway authority); empty: the system's store.
  std::filesystem::path certificateAuthorities = {};
  ConnectionPool& connections;
};

struct Answer {
  long status = 0;   // the HTTP status code; 407 also when the proxy refused the tunnel
  std::string body;  // the body's bytes as received (at most Content-Length of them)
};

// GETs request.url and returns the answer, whatever its status; the error is
// curl's reason when no answer came (the server or proxy not reached, the
// TLS check failed, the answer cut off, the time ran out).
[[nodiscard]] std::expected<Answer, std::string> Fetch(const FetchRequest& request);

// Opens a TCP connection to host (a name, an address, or an IPv6 address in
// brackets) and port, and closes it again without sending anything; never
// through a proxy.  The error is curl's reason when the host did not accept
// within kConnectTimeout.
[[nodiscard]] std::expected<void, std::string> CheckConnection(std::string_view host,
                                                               std::uint16_t port);

}  // namespace os::http
