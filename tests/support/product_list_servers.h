// The local HTTPS servers and CONNECT proxy of tests/servers/https_server.py,
// driven from a test: script the answers, read back the traffic.
//
// One set of servers runs per test binary (TheProductListServers(), started
// by ProductListServersEnvironment).  They listen on the loopback addresses
// only and stop when the test binary's end of the pipe closes.  Their
// certificates come from a throwaway authority (AuthorityFile()) that the
// tests name in their requests; the machine's own store does not trust it.
// The environment also initialises libcurl, as main() does, and clears the
// proxy variables, so that nothing of the machine that runs the tests plays a
// part.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "os/network/fetch.h"
#include "os/network/network_links.h"

struct ScriptedResponse {
  int status = 200;
  std::string body{};  // bytes, sent as they stand
  std::vector<std::pair<std::string, std::string>> headers{};
  bool chunked = false;
  std::optional<std::size_t> announcedLength{};  // a Content-Length other than the body's
  bool hang = false;                           // never answer
};

struct SeenConnection {
  std::string server;
  int id = 0;
  std::string tls;  // "yes", "no" (a bare TCP connection) or "pending"
};

struct SeenRequest {
  std::string server;
  int connection = 0;
  std::string method;
  std::string path;
  std::string authorization;  // "-" when the request had none
};

struct SeenProxyRequest {
  std::string server;  // "proxy" or "proxy6"
  std::string method;
  std::string target;
  std::string authorization;  // Proxy-Authorization, "-" when none
};

struct Traffic {
  std::vector<SeenConnection> connections;
  std::vector<SeenRequest> requests;
  std::vector<SeenProxyRequest> proxy;

  std::vector<SeenConnection> ConnectionsTo(std::string_view server) const;
  std::vector<SeenRequest> RequestsTo(std::string_view server) const;
};

class ProductListServers {
 public:
  // Starts the servers; false (with the reason on stderr) when they did not
  // come up.
  [[nodiscard]] bool Start();
  void Stop();

  // The PEM file of the authority that signed the good and wrong_host
  // servers' certificates.
  const std::string& AuthorityFile() const { return authorityFile_; }
  // "good", "wrong_host", "untrusted", "silent", "proxy" or "proxy6" (0 when
  // the machine has no IPv6 loopback).
  std::uint16_t Port(const std::string& server) const { return ports_.at(server); }

  void Script(const std::vector<ScriptedResponse>& responses);
  void RequireProxyCredentials(std::optional<std::string> userColonPassword);
  void Reset();
  Traffic Report();

 private:
  void Command(const std::string& json);
  std::string ReadLine();

  pid_t pid_ = -1;
  std::FILE* commands_ = nullptr;
  std::FILE* answers_ = nullptr;
  std::string authorityFile_;
  std::map<std::string, std::uint16_t> ports_;
};

// The servers of this test binary.
ProductListServers& TheProductListServers();

// Network links that are up or down as a test says; up at the start.
class ScriptedNetworkLinks final : public os::http::NetworkLinks {
 public:
  bool AnyLinkUp() const override { return up; }
  bool up = true;
};

// Unsets every proxy variable of the environment.
void ClearProxyEnvironment();

// Starts the servers for the whole test binary (see the top of this file);
// register it with testing::AddGlobalTestEnvironment().
class ProductListServersEnvironment final : public testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

 private:
  std::optional<os::http::CurlLibrary> curl_;
};
