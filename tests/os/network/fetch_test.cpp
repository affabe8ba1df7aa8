// One GET per call against the real local servers of the product-list tests.
#include "os/network/fetch.h"

#include <gtest/gtest.h>

#include <string>

#include "support/product_list_servers.h"

namespace {

namespace http = os::http;

const auto* const kEnvironment =
    testing::AddGlobalTestEnvironment(new ProductListServersEnvironment);

std::string On(const std::string& server, std::string_view path = "/list.csv") {
  return "https://127.0.0.1:" + std::to_string(TheProductListServers().Port(server)) +
         std::string(path);
}

class FetchTest : public testing::Test {
 protected:
  void SetUp() override { servers.Reset(); }

  http::FetchRequest Get(std::string url, http::ConnectionPool& pool) {
    return {.url = std::move(url),
            .certificateAuthorities = servers.AuthorityFile(),
            .connections = pool};
  }

  ProductListServers& servers = TheProductListServers();
};

// Fetches given one pool go over one connection, as one client's would;
// another pool opens a connection of its own.
TEST_F(FetchTest, PoolKeepsTheConnectionForTheNextFetch) {
  servers.Script({{.body = "a"}, {.status = 404, .body = "b"}, {.body = "c"}});
  http::ConnectionPool pool;
  http::ConnectionPool otherPool;
  const auto first = http::Fetch(Get(On("good"), pool));
  const auto second = http::Fetch(Get(On("good"), pool));
  const auto third = http::Fetch(Get(On("good"), otherPool));
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, "a");
  EXPECT_EQ(second->status, 404) << "any status is an answer";
  EXPECT_EQ(second->body, "b");
  EXPECT_EQ(third->body, "c");

  const auto requests = servers.Report().RequestsTo("good");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].connection, requests[1].connection);
  EXPECT_NE(requests[1].connection, requests[2].connection);
  EXPECT_EQ(requests[0].path, "/list.csv");
}

TEST_F(FetchTest, CredentialsGoWhereTheyBelong) {
  servers.RequireProxyCredentials("proxy-user:proxy-word");
  servers.Script({{.body = "a"}});
  http::ConnectionPool pool;
  http::FetchRequest request = Get(On("good"), pool);
  request.proxy = "http://127.0.0.1:" + std::to_string(servers.Port("proxy"));
  request.proxyCredentials = http::Credentials{.userName = "proxy-user", .password = "proxy-word"};
  request.serverCredentials = http::Credentials{};
  const auto answer = http::Fetch(request);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 200);

  const Traffic traffic = servers.Report();
  ASSERT_EQ(traffic.proxy.size(), 1u);
  EXPECT_EQ(traffic.proxy[0].authorization, "Basic cHJveHktdXNlcjpwcm94eS13b3Jk");
  ASSERT_EQ(traffic.requests.size(), 1u);
  EXPECT_EQ(traffic.requests[0].authorization, "Basic Og==");
}

TEST_F(FetchTest, ProxyRefusingTheTunnelAnswers407) {
  servers.RequireProxyCredentials("user:secret");
  http::ConnectionPool pool;
  http::FetchRequest request = Get(On("good"), pool);
  request.proxy = "http://127.0.0.1:" + std::to_string(servers.Port("proxy"));
  const auto answer = http::Fetch(request);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 407);
  EXPECT_TRUE(answer->body.empty());
  EXPECT_TRUE(servers.Report().requests.empty());
}

TEST_F(FetchTest, FailureIsToldInCurlsWords) {
  http::ConnectionPool pool;
  const auto refused = http::Fetch(Get("https://127.0.0.1:1/list.csv", pool));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("127.0.0.1 port 1"), std::string::npos) << refused.error();

  const auto untrusted = http::Fetch(Get(On("untrusted"), pool));
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().find("certificate"), std::string::npos) << untrusted.error();
}

TEST_F(FetchTest, CheckConnectionSendsNothing) {
  EXPECT_TRUE(http::CheckConnection("127.0.0.1", servers.Port("good")));
  // The server takes its connections in order: once it has answered a GET
  // it has seen the check's connection too.
  servers.Script({{.body = "a"}});
  http::ConnectionPool pool;
  ASSERT_TRUE(http::Fetch(Get(On("good"), pool)));
  const Traffic traffic = servers.Report();
  ASSERT_EQ(traffic.connections.size(), 2u);
  EXPECT_EQ(traffic.connections[0].tls, "no");
  ASSERT_EQ(traffic.requests.size(), 1u);
  EXPECT_EQ(traffic.requests[0].connection, traffic.connections[1].id);

  const auto refused = http::CheckConnection("127.0.0.1", 1);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("port 1"), std::string::npos) << refused.error();
}

}  // namespace
