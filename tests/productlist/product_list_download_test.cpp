// The product-list download against real local servers: an HTTPS server
// with certificates of a throwaway authority, and a CONNECT proxy.
#include "productlist/product_list_download.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "os/network/http.h"
#include "os/service.h"
#include "os/text/text_encoding.h"
#include "support/product_list_servers.h"
#include "productlist/model_list.h"
#include "productlist/product_list_parser.h"
#include "productlist/product_list_url.h"

namespace {

using std::chrono::steady_clock;

constexpr char kListPath[] = "/pz_optic/mvk/product_s.csv";
constexpr char kEmptyCredentials[] = "Basic Og==";  // ":" in base64
const std::u16string kUntouched = u"untouched";

const auto* const kEnvironment =
    testing::AddGlobalTestEnvironment(new ProductListServersEnvironment);

std::u16string HostOf(const std::string& server) {
  return os::Utf8ToUtf16("127.0.0.1:" +
                               std::to_string(TheProductListServers().Port(server)));
}

std::u16string UrlOn(const std::string& server) { return ProductListUrlOnHost(HostOf(server)); }

std::string ProxyUrl(const std::string& userInfo = {}) {
  return "http://" + userInfo + "127.0.0.1:" +
         std::to_string(TheProductListServers().Port("proxy"));
}

double SecondsSince(steady_clock::time_point start) {
  return std::chrono::duration<double>(steady_clock::now() - start).count();
}

class DownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    TheProductListServers().Reset();
    ClearProxyEnvironment();
    TheNetworkLinks().up = true;
  }
  void TearDown() override {
    ClearProxyEnvironment();
    os::http::TrustCertificateAuthoritiesForTesting(TheProductListServers().AuthorityFile());
  }

  ProductListServers& servers = TheProductListServers();
  std::u16string text = kUntouched;
};

TEST_F(DownloadTest, DirectRouteChecksTheConnectionThenGetsTwice) {
  servers.Script({{.body = "first answer\r\n"}, {.body = "KIRU413P\r\nKM520S\r\n"}});

  ASSERT_TRUE(DownloadProductList(text, UrlOn("good")));
  EXPECT_EQ(text, u"KIRU413P\r\nKM520S\r\n");

  const Traffic traffic = servers.Report();
  const auto connections = traffic.ConnectionsTo("good");
  ASSERT_GE(connections.size(), 2u);
  EXPECT_EQ(connections[0].tls, "no") << "the connection check sends nothing";
  const auto requests = traffic.RequestsTo("good");
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, kListPath);
    EXPECT_EQ(request.authorization, "-");
    EXPECT_NE(request.connection, connections[0].id);
  }
  EXPECT_TRUE(traffic.proxy.empty());
}

TEST_F(DownloadTest, ProxyRouteProbesThenGetsTwiceThroughTheProxy) {
  ASSERT_EQ(setenv("https_proxy", ProxyUrl().c_str(), 1), 0);
  servers.Script({{.body = "probe\r\n"}, {.body = "first\r\n"}, {.body = "KM520S\r\n"}});

  ASSERT_TRUE(DownloadProductList(text, UrlOn("good")));
  EXPECT_EQ(text, u"KM520S\r\n");

  const Traffic traffic = servers.Report();
  const auto requests = traffic.RequestsTo("good");
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) EXPECT_EQ(request.path, kListPath);
  // The probe and the request proper come through sessions of their own.
  EXPECT_NE(requests[0].connection, requests[1].connection);
  for (const auto& connection : traffic.ConnectionsTo("good")) {
    EXPECT_EQ(connection.tls, "yes") << "no connection check through a proxy";
  }
  ASSERT_GE(traffic.proxy.size(), 2u);
  for (const auto& tunnel : traffic.proxy) {
    EXPECT_EQ(tunnel.method, "CONNECT");
    EXPECT_EQ(tunnel.target, "127.0.0.1:" + std::to_string(servers.Port("good")));
    EXPECT_EQ(tunnel.authorization, "-");
  }
}

TEST_F(DownloadTest, ProxyCredentialsOfTheSettingGoToTheProxy) {
  servers.RequireProxyCredentials("sonvexa:p@ss word");
  ASSERT_EQ(setenv("HTTPS_PROXY", ProxyUrl("sonvexa:p%40ss%20word@").c_str(), 1), 0);
  servers.Script({{.body = "probe"}, {.body = "first"}, {.body = "KM520S\r\n"}});

  ASSERT_TRUE(DownloadProductList(text, UrlOn("good")));
  EXPECT_EQ(text, u"KM520S\r\n");

  const Traffic traffic = servers.Report();
  ASSERT_FALSE(traffic.proxy.empty());
  for (const auto& tunnel : traffic.proxy) {
    EXPECT_EQ(tunnel.authorization, "Basic c29udmV4YTpwQHNzIHdvcmQ=");
  }
  for (const auto& request : traffic.RequestsTo("good")) EXPECT_EQ(request.authorization, "-");
}

TEST_F(DownloadTest, ProxyAskingForCredentialsTwiceFails) {
  servers.RequireProxyCredentials("sonvexa:secret");
  ASSERT_EQ(setenv("https_proxy", ProxyUrl().c_str(), 1), 0);

  EXPECT_FALSE(DownloadProductList(text, UrlOn("good")));
  EXPECT_EQ(text, kUntouched);

  const Traffic traffic = servers.Report();
  EXPECT_TRUE(traffic.RequestsTo("good").empty());
  // The probe, the request and its one retry.
  EXPECT_EQ(traffic.proxy.size(), 3u);
}

TEST_F(DownloadTest, DeadProxyFailsAtOnce) {
  ASSERT_EQ(setenv("https_proxy", "http://127.0.0.1:1", 1), 0);
  const auto start = steady_clock::now();
  EXPECT_FALSE(DownloadProductList(text, UrlOn("good")));
  EXPECT_LT(SecondsSince(start), 2.0);
  EXPECT_TRUE(servers.Report().requests.empty());
}

// A port that only the C runtime's reading with 16-bit truncation would turn
// into the proxy's (its port plus 65536, or followed by letters) makes the
// setting unusable: no proxy at all, the download goes directly.
TEST_F(DownloadTest, ProxySettingWithAnUnusablePortIsNoSetting) {
  const int port = servers.Port("proxy");
  for (const std::string& setting :
       {"http://127.0.0.1:" + std::to_string(port + 65536),
        "http://127.0.0.1:" + std::to_string(port) + "abc"}) {
    SCOPED_TRACE(setting);
    servers.Reset();
    ASSERT_EQ(setenv("https_proxy", setting.c_str(), 1), 0);
    servers.Script({{.body = "first\r\n"}, {.body = "KM520S\r\n"}});
    ASSERT_TRUE(DownloadProductList(text, UrlOn("good")));
    EXPECT_EQ(text, u"KM520S\r\n");
    const Traffic traffic = servers.Report();
    EXPECT_TRUE(traffic.proxy.empty());
    EXPECT_EQ(traffic.RequestsTo("good").size(), 2u);
  }
}

TEST_F(DownloadTest, RetryAfter401CarriesAnEmptyUserNameAndPassword) {
  servers.Script({{.status = 401, .headers = {{"WWW-Authenticate", "Basic realm=products"}}},
                  {.body = "first"},
                  {.body = "KM520S\r\n"}});

  ASSERT_TRUE(DownloadProductList(text, UrlOn("good")));
  EXPECT_EQ(text, u"KM520S\r\n");

  const auto requests = servers.Report().RequestsTo("good");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].authorization, "-");
  EXPECT_EQ(requests[1].authorization, kEmptyCredentials);
  EXPECT_EQ(requests[2].authorization, kEmptyCredentials);
}

// One exchange with the good server: its script, and what the download gives.
struct AnswerCase {
  const char* label;
  std::vector<ScriptedResponse> script;
  bool succeeds;
  std::u16string text;  // after the download
  std::size_t gets;     // GETs that reach the server
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.label; }

class AnswerTest : public DownloadTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, GivesTheExpectedText) {
  servers.Script(GetParam().script);
  EXPECT_EQ(DownloadProductList(text, UrlOn("good")), GetParam().succeeds);
  EXPECT_EQ(text, GetParam().text);
  const auto requests = servers.Report().RequestsTo("good");
  EXPECT_EQ(requests.size(), GetParam().gets);
  for (const auto& request : requests) EXPECT_EQ(request.path, kListPath);
}

std::string Repeated(std::string_view line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

std::u16string RepeatedText(std::u16string_view line, int times) {
  std::u16string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTest,
    testing::Values(
        AnswerCase{"CrLfList", {{.body = "x"}, {.body = "KIRU413P,a,b\r\nKM520S\r\n"}},
                   true, u"KIRU413P,a,b\r\nKM520S\r\n", 2},
        AnswerCase{"NotFound", {{.status = 404, .body = "missing"}}, false, kUntouched, 1},
        AnswerCase{"ServerError", {{.status = 500, .body = "broken"}}, false, kUntouched, 1},
        AnswerCase{"RedirectIsNotFollowed",
                   {{.status = 302, .headers = {{"Location", "/pz_optic/mvk/moved.csv"}}}},
                   false, kUntouched, 1},
        AnswerCase{"SecondAnswerNotOk", {{.body = "x"}, {.status = 503, .body = "<html>"}},
                   false, kUntouched, 2},
        AnswerCase{"UnauthorizedTwice",
                   {{.status = 401, .headers = {{"WWW-Authenticate", "Basic realm=p"}}},
                    {.status = 401, .headers = {{"WWW-Authenticate", "Basic realm=p"}}}},
                   false, kUntouched, 2},
        AnswerCase{"EmptyBody", {{.body = ""}, {.body = ""}}, true, u"", 2},
        AnswerCase{"JapaneseNames",
                   {{.body = "x"},
                    {.body = "\xE3\x81\x9D\xE3\x81\xAE\xE4\xBB\x96\xE8\xA3\xBD\xE5\x93\x81\r\n"}},
                   true, u"その他製品\r\n", 2},
        AnswerCase{"MalformedUtf8", {{.body = "x"}, {.body = "KM\xFF" "520S\r\n"}}, true,
                   u"KM\uFFFD520S\r\n", 2},
        AnswerCase{"ManyPieces", {{.body = "x"}, {.body = Repeated("KIRU413P,a,b\r\n", 300)}},
                   true, RepeatedText(u"KIRU413P,a,b\r\n", 300), 2},
        AnswerCase{"ChunkedWithoutLength",
                   {{.body = "x", .chunked = true},
                    {.body = Repeated("KM520S\r\n", 400), .chunked = true}},
                   true, RepeatedText(u"KM520S\r\n", 400), 2},
        // The extra bytes after the announced length belong to no answer.
        AnswerCase{"LongerThanItsLength",
                   {{.body = "x"}, {.body = "KM520S\r\nKIRU413P\r\n", .announcedLength = 8}},
                   true, u"KM520S\r\n", 2}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.label); });

TEST_F(DownloadTest, UntrustedCertificateFailsBeforeAnyRequest) {
  EXPECT_FALSE(DownloadProductList(text, UrlOn("untrusted")));
  EXPECT_EQ(text, kUntouched);
  EXPECT_TRUE(servers.Report().requests.empty());
}

TEST_F(DownloadTest, CertificateForAnotherHostFailsBeforeAnyRequest) {
  EXPECT_FALSE(DownloadProductList(text, UrlOn("wrong_host")));
  EXPECT_EQ(text, kUntouched);
  EXPECT_TRUE(servers.Report().requests.empty());
}

TEST_F(DownloadTest, SystemStoreDoesNotTrustTheTestAuthority) {
  os::http::TrustCertificateAuthoritiesForTesting({});
  servers.Script({{.body = "x"}, {.body = "KM520S\r\n"}});
  EXPECT_FALSE(DownloadProductList(text, UrlOn("good")));
  EXPECT_TRUE(servers.Report().requests.empty());
}

TEST_F(DownloadTest, ServerThatNeverSpeaksFailsWithinTheTimeOut) {
  const auto start = steady_clock::now();
  EXPECT_FALSE(DownloadProductList(text, UrlOn("silent")));
  EXPECT_LT(SecondsSince(start), 15.0);
  EXPECT_EQ(text, kUntouched);
}

TEST_F(DownloadTest, ServerThatNeverAnswersTheGetFailsWithinTheTimeOut) {
  servers.Script({{.hang = true}});
  const auto start = steady_clock::now();
  EXPECT_FALSE(DownloadProductList(text, UrlOn("good")));
  EXPECT_LT(SecondsSince(start), 15.0);
  EXPECT_EQ(servers.Report().RequestsTo("good").size(), 1u);
}

TEST_F(DownloadTest, ClosedPortFailsAtOnce) {
  const auto start = steady_clock::now();
  EXPECT_FALSE(DownloadProductList(text, ProductListUrlOnHost(u"127.0.0.1:1")));
  EXPECT_LT(SecondsSince(start), 2.0);
}

TEST_F(DownloadTest, NoNetworkFailsAtOnceWithoutAnyRequest) {
  TheNetworkLinks().up = false;
  for (const bool throughProxy : {false, true}) {
    if (throughProxy) {
      ASSERT_EQ(setenv("https_proxy", ProxyUrl().c_str(), 1), 0);
    }
    const auto start = steady_clock::now();
    EXPECT_FALSE(DownloadProductList(text, UrlOn("good")));
    EXPECT_LT(SecondsSince(start), 0.5);
  }
  const Traffic traffic = servers.Report();
  EXPECT_TRUE(traffic.connections.empty());
  EXPECT_TRUE(traffic.proxy.empty());
}

// The real interface check, in a network namespace of its own where only a
// loopback interface exists.  Needs the right to make one (root, or user
// namespaces); skipped elsewhere.
TEST_F(DownloadTest, MachineWithoutNetworkInterfacesFailsAtOnce) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    os::http::InterfaceLinks realLinks;
    const os::Service<os::http::NetworkLinks>::Use useRealLinks(realLinks);
    unsigned flags = 0;
    if (os::http::GetConnectedState(flags)) _exit(1);
    std::u16string childText;
    const auto start = steady_clock::now();
    if (DownloadProductList(childText, UrlOn("good"))) _exit(2);
    _exit(SecondsSince(start) < 0.5 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no right to make a network namespace";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(servers.Report().connections.empty());
}

struct UnusableUrlCase {
  const char* label;
  std::u16string url;
};

void PrintTo(const UnusableUrlCase& c, std::ostream* out) { *out << c.label; }

class UnusableUrlTest : public DownloadTest, public testing::WithParamInterface<UnusableUrlCase> {};

TEST_P(UnusableUrlTest, FailsWithoutAnyRequest) {
  EXPECT_FALSE(DownloadProductList(text, GetParam().url));
  EXPECT_EQ(text, kUntouched);
  EXPECT_TRUE(servers.Report().connections.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UnusableUrlTest,
    testing::Values(
        UnusableUrlCase{"NotAUrl", u"products"},
        UnusableUrlCase{"OtherScheme", u"ftp://127.0.0.1/pz_optic/mvk/product_s.csv"},
        UnusableUrlCase{"HostLongerThanItsRoom",
                        u"https://" + std::u16string(64, u'a') + u"/pz_optic/mvk/product_s.csv"},
        UnusableUrlCase{"PathLongerThanItsRoom",
                        u"https://127.0.0.1/" + std::u16string(64, u'p')}),
    [](const testing::TestParamInfo<UnusableUrlCase>& info) {
      return std::string(info.param.label);
    });

TEST_F(DownloadTest, ModelListComesFromTheServerWhenItAnswers) {
  servers.Script({{.body = "x"}, {.body = "KIRU413P,a,b\r\n\r\n\"KM520S\"\r\n"}});
  std::u16string productText;
  std::vector<CMachineType> productList;

  ProductListAt server(UrlOn("good"));
  const os::Service<ProductListSource>::Use useServer(server);
  const ModelList models = LoadModelList(productText, productList);

  EXPECT_TRUE(models.downloaded);
  EXPECT_EQ(models.items, (std::vector<std::u16string>{u"KIRU413P", u"", u"\"KM520S\""}));
  EXPECT_EQ(productList.size(), 3u);
  ReleaseProductList(productList);
  EXPECT_TRUE(productList.empty());
}

TEST_F(DownloadTest, ModelListOfAnEmptyDownloadIsEmpty) {
  servers.Script({{.body = ""}, {.body = ""}});
  std::u16string productText;
  std::vector<CMachineType> productList;
  ProductListAt server(UrlOn("good"));
  const os::Service<ProductListSource>::Use useServer(server);
  const ModelList models = LoadModelList(productText, productList);
  EXPECT_TRUE(models.downloaded);
  EXPECT_TRUE(models.items.empty());
}

TEST_F(DownloadTest, ModelListIsTheBuiltInOneWhenTheDownloadFails) {
  servers.Script({{.status = 404}});
  std::u16string productText;
  std::vector<CMachineType> productList;

  ProductListAt server(UrlOn("good"));
  const os::Service<ProductListSource>::Use useServer(server);
  const ModelList models = LoadModelList(productText, productList);

  EXPECT_FALSE(models.downloaded);
  EXPECT_EQ(models.items, (std::vector<std::u16string>{u"KM520S", u"その他製品", u"", u""}));
  EXPECT_TRUE(productText.empty());
  EXPECT_TRUE(productList.empty());
}

}  // namespace
