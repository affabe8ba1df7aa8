/*
 * Drives the test servers' helper process through two pipes. Start forks and execs the Python
 * script, then reads its "ready" line to learn the authority file and the ports. Each later
 * command writes one JSON line and reads back one answer line, which keeps commands and answers in
 * step. Report reads lines until "end". Stop closes both streams, which ends the servers, and then
 * waits for the child so it is reaped.
 */
#include "support/product_list_servers.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <sstream>


namespace {

// Two lowercase hex digits a byte, high nibble first: the byte 0xA5 gives "a5", so arbitrary body
// bytes can travel inside a JSON string.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xF];
  }
  return hex;
}

// Header names and values of the tests are plain ASCII without quotes or
// backslashes, so they go into JSON as they stand.
std::string ResponseJson(const ScriptedResponse& response) {
  std::ostringstream json;
  json << "{\"status\":" << response.status << ",\"body_hex\":\"" << Hex(response.body)
       << "\",\"headers\":[";
  for (std::size_t i = 0; i < response.headers.size(); ++i) {
    json << (i ? "," : "") << "[\"" << response.headers[i].first << "\",\""
         << response.headers[i].second << "\"]";
  }
  json << "],\"chunked\":" << (response.chunked ? "true" : "false")
       << ",\"hang\":" << (response.hang ? "true" : "false");
  // The key is left out entirely when no length is set.
  if (response.announcedLength) json << ",\"announced_length\":" << *response.announcedLength;
  json << "}";
  return json.str();
}

}  // namespace

std::vector<SeenConnection> Traffic::ConnectionsTo(std::string_view server) const {
  std::vector<SeenConnection> seen;
  for (const auto& connection : connections) {
    if (connection.server == server) seen.push_back(connection);
  }
  return seen;
}

std::vector<SeenRequest> Traffic::RequestsTo(std::string_view server) const {
  std::vector<SeenRequest> seen;
  for (const auto& request : requests) {
    if (request.server == server) seen.push_back(request);
  }
  return seen;
}

bool ProductListServers::Start() {
  int toChild[2];
  int fromChild[2];
  // O_CLOEXEC keeps the original pipe ends from surviving exec; the dup2 copies made in the child
  // lack the flag, so its stdin and stdout stay open.
  if (pipe2(toChild, O_CLOEXEC) != 0) return false;
  if (pipe2(fromChild, O_CLOEXEC) != 0) return false;
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    dup2(toChild[0], STDIN_FILENO);
    dup2(fromChild[1], STDOUT_FILENO);
    close(toChild[0]);
    close(toChild[1]);
    close(fromChild[0]);
    close(fromChild[1]);
    execlp("python3", "python3", SONVEXA_TEST_SERVERS_DIR "/https_server.py",
           static_cast<char*>(nullptr));
    // Reached only when execlp failed; _exit skips the atexit handlers and the stdio buffers
    // copied from the parent by fork.
    _exit(127);
  }
  // The parent drops the child's ends, so a read sees EOF once the child exits, and the child sees
  // EOF once commands_ is closed.
  close(toChild[0]);
  close(fromChild[1]);
  commands_ = fdopen(toChild[1], "w");
  answers_ = fdopen(fromChild[0], "r");
  if (commands_ == nullptr || answers_ == nullptr) return false;

  // The line is "ready" and then name=value words: "ca" gives the authority file, and every other
  // name gives a server's port.
  std::istringstream ready(ReadLine());
  std::string word;
  ready >> word;
  if (word != "ready") {
    std::cerr << "the test servers did not start\n";
    return false;
  }
  while (ready >> word) {
    const auto equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    if (name == "ca") {
      authorityFile_ = value;
    } else {
      ports_[name] = static_cast<std::uint16_t>(std::stoi(value));
    }
  }
  // Six ports are expected, one for each server name that Port() accepts.
  return !authorityFile_.empty() && ports_.size() == 6;
}

void ProductListServers::Stop() {
  if (commands_ != nullptr) std::fclose(commands_);
  if (answers_ != nullptr) std::fclose(answers_);
  commands_ = nullptr;
  answers_ = nullptr;
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

// Returns one line without its newline; at EOF it returns whatever was read, possibly nothing.
std::string ProductListServers::ReadLine() {
  std::string line;
  int c = 0;
  while (answers_ != nullptr && (c = std::fgetc(answers_)) != EOF && c != '\n') {
    line += static_cast<char>(c);
  }
  return line;
}

void ProductListServers::Command(const std::string& json) {
  std::fputs((json + "\n").c_str(), commands_);
  std::fflush(commands_);
}

void ProductListServers::Script(const std::vector<ScriptedResponse>& responses) {
  std::string json = "{\"cmd\":\"script\",\"responses\":[";
  for (std::size_t i = 0; i < responses.size(); ++i) {
    json += (i ? "," : "") + ResponseJson(responses[i]);
  }
  Command(json + "]}");
  // Each command is acknowledged by one line; reading it keeps the next command's answer from
  // being mistaken for this one.
  ReadLine();
}

void ProductListServers::RequireProxyCredentials(std::optional<std::string> userColonPassword) {
  Command(userColonPassword ? "{\"cmd\":\"proxy_credentials\",\"value\":\"" + *userColonPassword + "\"}"
                            : std::string("{\"cmd\":\"proxy_credentials\",\"value\":null}"));
  ReadLine();
}

void ProductListServers::Reset() {
  Command("{\"cmd\":\"reset\"}");
  ReadLine();
}

Traffic ProductListServers::Report() {
  Command("{\"cmd\":\"report\"}");
  Traffic traffic;
  // An empty line also ends the loop, so a child that died or closed its output cannot stall it;
  // unknown kinds are skipped.
  for (std::string line = ReadLine(); line != "end" && !line.empty(); line = ReadLine()) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "connection") {
      SeenConnection connection;
      fields >> connection.server >> connection.id >> connection.tls;
      traffic.connections.push_back(connection);
    } else if (kind == "request") {
      SeenRequest request;
      // std::ws drops the space before the authorization, and getline takes the rest of the line,
      // so a value with spaces such as "Basic abc" stays whole.
      fields >> request.server >> request.connection >> request.method >> request.path >> std::ws;
      std::getline(fields, request.authorization);
      traffic.requests.push_back(request);
    } else if (kind == "proxy") {
      SeenProxyRequest request;
      fields >> request.server >> request.method >> request.target >> std::ws;
      std::getline(fields, request.authorization);
      traffic.proxy.push_back(request);
    }
  }
  return traffic;
}

ProductListServers& TheProductListServers() {
  // A function-local static: one instance per binary, built on first use.
  static ProductListServers servers;
  return servers;
}

void ClearProxyEnvironment() {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "http_proxy",
                           "HTTP_PROXY", "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
}

void ProductListServersEnvironment::SetUp() {
  // libcurl is set up before the servers start and released only after they stop.
  curl_.emplace();
  ClearProxyEnvironment();
  ASSERT_TRUE(TheProductListServers().Start());
}

void ProductListServersEnvironment::TearDown() {
  TheProductListServers().Stop();
  curl_.reset();
}
