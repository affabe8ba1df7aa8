// A small synchronous HTTP client, the program's stand-in for the system's
// Internet service: the connected state, the forced connection check,
// sessions, connections, GET requests that may be sent again, the status and
// Content-Length of the answer, credentials for a retry, reading the body in
// pieces.  Built on libcurl.
//
// Conventions:
// - URLs, host names, object names and header lines are UTF-16 text (ASCII
//   in practice); a port is a plain number, 0 meaning "the scheme's own".
// - Objects are closed by destroying them.  Each one copies what it needs
//   from the object that made it, so they may be destroyed in any order.
// - Every call blocks until it is done.  Reaching a server (TCP and TLS)
//   gives up after 5 s, a whole exchange after 10 s; with no network at all
//   GetConnectedState() answers at once.
// - HTTPS verifies the server's certificate chain and host name against the
//   system's certificate store.  Nothing is cached, no redirect is followed,
//   no cookie is kept.
// - Which proxy a session uses is decided when it is opened; the proxy's
//   credentials, if the user's setting holds any, go to that proxy only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace os::http {

// GetConnectedState() flags.
inline constexpr unsigned kConnectionLan = 0x02;    // a network interface is up
inline constexpr unsigned kConnectionProxy = 0x04;  // the user's setting names a proxy

// True when the machine has a network (see network_links.h); flags then
// say how it reaches the Internet.  Makes no request.
[[nodiscard]] bool GetConnectedState(unsigned& flags);

// Forces a connection attempt (TCP only, no request, no proxy) to the host
// and port of url; true when the host accepted it.
[[nodiscard]] bool CheckConnection(std::u16string_view url);

enum class Scheme { kOther, kHttp, kHttps };

struct UrlParts {
  Scheme scheme = Scheme::kOther;
  std::u16string host;
  std::uint16_t port = 0;  // the scheme's own port when the URL names none
  std::u16string path;     // "/" when the URL has none; query included
};

// Splits "scheme://host[:port][/path]" into its parts.  False when the text
// is no such URL (no scheme, no host, a port that is not 1 to 65535, user
// information).  An unknown scheme is not a failure: it reads as kOther.
[[nodiscard]] bool CrackUrl(std::u16string_view url, UrlParts& parts);

// Request flags.  This client has no cache and never follows a redirect, so
// the first three always hold; callers pass them to say what they rely on.
inline constexpr unsigned kFlagReload = 0x80000000;         // ask the server, never a cache
inline constexpr unsigned kFlagNoCacheWrite = 0x04000000;   // keep no copy of the answer
inline constexpr unsigned kFlagNoAutoRedirect = 0x00200000;  // a 3xx is the answer
inline constexpr unsigned kFlagSecure = 0x00800000;         // HTTPS rather than HTTP

class Request;
class Connection;

// How a session reaches servers.
enum class AccessType {
  kPreconfigured,  // through the proxy of the user's setting, if any; else directly
  kProxy,          // through the proxy named when the session is opened
};

struct ProxyRoute;

class Session {
 public:
  // Opens a session.  With kProxy, proxy is the text "host:port" (the port
  // decimal, 1 to 65535); any other text gives null.
  [[nodiscard]] static std::unique_ptr<Session> Open(AccessType access,
                                                     std::u16string_view proxy = {});
  ~Session();

  // GETs url at once with the extra header lines (CR LF separated) and
  // returns the request holding the answer, whatever its status; null when
  // no answer arrived.  kFlagSecure is taken from the URL's scheme.
  [[nodiscard]] std::unique_ptr<Request> OpenUrl(std::u16string_view url,
                                                 std::u16string_view headers,
                                                 unsigned flags) const;

  // A connection to one host and port (0: 443 for secure requests, 80 for
  // the others).  Nothing goes on the wire until a request is sent.
  [[nodiscard]] std::unique_ptr<Connection> Connect(std::u16string_view host,
                                                    std::uint16_t port) const;

 private:
  explicit Session(std::unique_ptr<ProxyRoute> route);
  std::unique_ptr<ProxyRoute> route_;
};

class Connection {
 public:
  ~Connection();

  // A GET of object (the path, starting with '/') on this connection's host;
  // null when it cannot be prepared.
  [[nodiscard]] std::unique_ptr<Request> OpenGetRequest(std::u16string_view object,
                                                        unsigned flags) const;

 private:
  friend class Session;
  Connection(const ProxyRoute& route, std::u16string host, std::uint16_t port);
  std::unique_ptr<ProxyRoute> route_;
  std::u16string host_;
  std::uint16_t port_;
};

class Request {
 public:
  ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // Sends the request and receives the whole answer; may be called again to
  // send the same request once more, which replaces the answer.  False when
  // no answer arrived (the server was not reached, the TLS check failed, the
  // answer was cut off, the time ran out).  A proxy's 407 to the tunnel is an
  // answer with that status.
  [[nodiscard]] bool Send();

  // The answer's status code; false before an answer arrived.
  [[nodiscard]] bool QueryStatusCode(std::uint32_t& status) const;

  // The answer's Content-Length; false before an answer arrived and when the
  // answer did not announce one (chunked, or too large for 32 bits).
  [[nodiscard]] bool QueryContentLength(std::uint32_t& length) const;

  // Server credentials sent with every later Send() (HTTP Basic); empty
  // texts send an empty user name and password.
  [[nodiscard]] bool SetUserName(std::u16string_view userName);
  [[nodiscard]] bool SetPassword(std::u16string_view password);

  // Copies the next at most buffer.size() bytes of the answer's body into
  // buffer.  bytesRead 0 means the body is done.  False before an answer
  // arrived.
  [[nodiscard]] bool Read(std::span<std::byte> buffer, std::size_t& bytesRead);

  struct State;  // the library's handle and the answer; opaque outside http.cpp

 private:
  friend class Session;
  friend class Connection;
  explicit Request(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// For tests only: also trust the certificate authorities of this PEM file,
// in place of the system's bundle file, for every exchange that starts
// afterwards; an empty path goes back to the system's store.  The program
// itself never calls this and nothing outside the code can reach it.
void TrustCertificateAuthoritiesForTesting(std::string pemFile);

}  // namespace os::http
