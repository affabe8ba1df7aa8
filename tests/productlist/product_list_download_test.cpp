// The product-list download against real local servers: an HTTPS server
// with certificates of a throwaway authority, and a CONNECT proxy on the
// IPv4 and on the IPv6 loopback address.
#include "productlist/product_list_download.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "os/text/text_encoding.h"
#include "productlist/model_list.h"
#include "productlist/product_list_parser.h"
#include "productlist/product_list_url.h"
#include "support/product_list_servers.h"

namespace {

using std::chrono::steady_clock;
using Result = std::expected<std::u16string, os::MessageDetail>;

constexpr char kListPath[] = "/pz_optic/mvk/product_s.csv";
constexpr char kEmptyCredentials[] = "Basic Og==";  // ":" in base64

const auto* const kEnvironment =
    testing::AddGlobalTestEnvironment(new ProductListServersEnvironment);

std::string UrlOn(const std::string& server) {
  return ProductListUrlOnHost("127.0.0.1:" + std::to_string(TheProductListServers().Port(server)));
}

std::string ProxyUrl(const std::string& userInfo = {}) {
  return "http://" + userInfo + "127.0.0.1:" +
         std::to_string(TheProductListServers().Port("proxy"));
}

// The user's setting of a proxy URL, as the environment would give it.
std::optional<os::ProxySetting> Setting(const std::string& proxyUrl) {
  auto setting = os::ParseProxyUrl(proxyUrl);
  EXPECT_TRUE(setting.has_value()) << proxyUrl;
  return setting;
}

// The downloaded text, or the failure's detail in parentheses.
std::u16string TextOf(const Result& result) {
  return result ? *result : u"(failed: " + os::Utf8ToUtf16(result.error().ToText()) + u")";
}

double SecondsSince(steady_clock::time_point start) {
  return std::chrono::duration<double>(steady_clock::now() - start).count();
}

class DownloadTest : public testing::Test {
 protected:
  void SetUp() override { servers.Reset(); }

  ProductListDownload From(std::string url, std::optional<os::ProxySetting> proxy = {}) {
    return {.url = std::move(url),
            .links = links,
            .proxy = std::move(proxy),
            .certificateAuthorities = servers.AuthorityFile()};
  }

  Result Download(const std::string& server, std::optional<os::ProxySetting> proxy = {}) {
    return DownloadProductList(From(UrlOn(server), std::move(proxy)));
  }

  ProductListServers& servers = TheProductListServers();
  ScriptedNetworkLinks links;
};

TEST_F(DownloadTest, DirectRouteChecksTheConnectionThenGetsTwice) {
  servers.Script({{.body = "first answer\r\n"}, {.body = "KIRU413P\r\nKM520S\r\n"}});

  EXPECT_EQ(TextOf(Download("good")), u"KIRU413P\r\nKM520S\r\n");

  const Traffic traffic = servers.Report();
  const auto connections = traffic.ConnectionsTo("good");
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(connections[0].tls, "no") << "the connection check sends nothing";
  const auto requests = traffic.RequestsTo("good");
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, kListPath);
    EXPECT_EQ(request.authorization, "-");
    EXPECT_EQ(request.connection, connections[1].id) << "both GETs on one connection";
  }
  EXPECT_TRUE(traffic.proxy.empty());
}

TEST_F(DownloadTest, ProxyRouteProbesThenGetsTwiceThroughTheProxy) {
  servers.Script({{.body = "probe\r\n"}, {.body = "first\r\n"}, {.body = "KM520S\r\n"}});

  EXPECT_EQ(TextOf(Download("good", Setting(ProxyUrl()))), u"KM520S\r\n");

  const Traffic traffic = servers.Report();
  const auto requests = traffic.RequestsTo("good");
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) EXPECT_EQ(request.path, kListPath);
  // The probe comes through a tunnel of its own, the two GETs through one.
  EXPECT_NE(requests[0].connection, requests[1].connection);
  EXPECT_EQ(requests[1].connection, requests[2].connection);
  for (const auto& connection : traffic.ConnectionsTo("good")) {
    EXPECT_EQ(connection.tls, "yes") << "no connection check through a proxy";
  }
  ASSERT_EQ(traffic.proxy.size(), 2u);
  for (const auto& tunnel : traffic.proxy) {
    EXPECT_EQ(tunnel.server, "proxy");
    EXPECT_EQ(tunnel.method, "CONNECT");
    EXPECT_EQ(tunnel.target, "127.0.0.1:" + std::to_string(servers.Port("good")));
    EXPECT_EQ(tunnel.authorization, "-");
  }
}

TEST_F(DownloadTest, ProxyCredentialsOfTheSettingGoToTheProxy) {
  servers.RequireProxyCredentials("sonvexa:p@ss word");
  servers.Script({{.body = "probe"}, {.body = "first"}, {.body = "KM520S\r\n"}});

  EXPECT_EQ(TextOf(Download("good", Setting(ProxyUrl("sonvexa:p%40ss%20word@")))), u"KM520S\r\n");

  const Traffic traffic = servers.Report();
  ASSERT_FALSE(traffic.proxy.empty());
  for (const auto& tunnel : traffic.proxy) {
    EXPECT_EQ(tunnel.authorization, "Basic c29udmV4YTpwQHNzIHdvcmQ=");
  }
  for (const auto& request : traffic.RequestsTo("good")) EXPECT_EQ(request.authorization, "-");
}

TEST_F(DownloadTest, ProxyAskingForCredentialsTwiceFails) {
  servers.RequireProxyCredentials("sonvexa:secret");

  const Result result = Download("good", Setting(ProxyUrl()));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().reason, "the server answered HTTP 407");

  const Traffic traffic = servers.Report();
  EXPECT_TRUE(traffic.RequestsTo("good").empty());
  // The probe, the request and its one retry.
  EXPECT_EQ(traffic.proxy.size(), 3u);
}

TEST_F(DownloadTest, DeadProxyFailsAtOnce) {
  const auto start = steady_clock::now();
  EXPECT_FALSE(Download("good", Setting("http://127.0.0.1:1")).has_value());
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
    ASSERT_FALSE(os::ParseProxyUrl(setting).has_value());
    servers.Script({{.body = "first\r\n"}, {.body = "KM520S\r\n"}});
    EXPECT_EQ(TextOf(Download("good", os::ParseProxyUrl(setting))), u"KM520S\r\n");
    const Traffic traffic = servers.Report();
    EXPECT_TRUE(traffic.proxy.empty());
    EXPECT_EQ(traffic.RequestsTo("good").size(), 2u);
  }
}

TEST_F(DownloadTest, RetryAfter401CarriesAnEmptyUserNameAndPassword) {
  servers.Script({{.status = 401, .headers = {{"WWW-Authenticate", "Basic realm=products"}}},
                  {.body = "first"},
                  {.body = "KM520S\r\n"}});

  EXPECT_EQ(TextOf(Download("good")), u"KM520S\r\n");

  const auto requests = servers.Report().RequestsTo("good");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].connection, requests[2].connection) << "one connection for all three";
  EXPECT_EQ(requests[0].authorization, "-");
  EXPECT_EQ(requests[1].authorization, kEmptyCredentials);
  EXPECT_EQ(requests[2].authorization, kEmptyCredentials);
}

// One exchange with the good server: its script, and what the download gives.
struct AnswerCase {
  const char* label;
  std::vector<ScriptedResponse> script;
  std::variant<std::u16string, std::string> outcome;  // the text, or the failure's reason
  std::size_t gets;                                   // GETs that reach the server
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.label; }

class AnswerTest : public DownloadTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, GivesTheExpectedText) {
  servers.Script(GetParam().script);
  const Result result = Download("good");
  if (const auto* text = std::get_if<std::u16string>(&GetParam().outcome)) {
    EXPECT_EQ(TextOf(result), *text);
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().subject, os::Utf8ToUtf16(UrlOn("good")));
    EXPECT_EQ(result.error().step, "GET");
    EXPECT_EQ(result.error().reason, std::get<std::string>(GetParam().outcome));
  }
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

std::string Answered(int status) { return "the server answered HTTP " + std::to_string(status); }

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTest,
    testing::Values(
        AnswerCase{"CrLfList", {{.body = "x"}, {.body = "KIRU413P,a,b\r\nKM520S\r\n"}},
                   u"KIRU413P,a,b\r\nKM520S\r\n", 2},
        AnswerCase{"NotFound", {{.status = 404, .body = "missing"}}, Answered(404), 1},
        AnswerCase{"ServerError", {{.status = 500, .body = "broken"}}, Answered(500), 1},
        AnswerCase{"RedirectIsNotFollowed",
                   {{.status = 302, .headers = {{"Location", "/pz_optic/mvk/moved.csv"}}}},
                   Answered(302), 1},
        AnswerCase{"SecondAnswerNotOk", {{.body = "x"}, {.status = 503, .body = "<html>"}},
                   Answered(503), 2},
        AnswerCase{"UnauthorizedTwice",
                   {{.status = 401, .headers = {{"WWW-Authenticate", "Basic realm=p"}}},
                    {.status = 401, .headers = {{"WWW-Authenticate", "Basic realm=p"}}}},
                   Answered(401), 2},
        AnswerCase{"EmptyBody", {{.body = ""}, {.body = ""}}, u"", 2},
        AnswerCase{"JapaneseNames",
                   {{.body = "x"},
                    {.body = "\xE3\x81\x9D\xE3\x81\xAE\xE4\xBB\x96\xE8\xA3\xBD\xE5\x93\x81\r\n"}},
                   u"その他製品\r\n", 2},
        AnswerCase{"MalformedUtf8", {{.body = "x"}, {.body = "KM\xFF" "520S\r\n"}},
                   u"KM\uFFFD520S\r\n", 2},
        AnswerCase{"ManyPieces", {{.body = "x"}, {.body = Repeated("KIRU413P,a,b\r\n", 300)}},
                   RepeatedText(u"KIRU413P,a,b\r\n", 300), 2},
        AnswerCase{"ChunkedWithoutLength",
                   {{.body = "x", .chunked = true},
                    {.body = Repeated("KM520S\r\n", 400), .chunked = true}},
                   RepeatedText(u"KM520S\r\n", 400), 2},
        // The extra bytes after the announced length belong to no answer.
        AnswerCase{"LongerThanItsLength",
                   {{.body = "x"}, {.body = "KM520S\r\nKIRU413P\r\n", .announcedLength = 8}},
                   u"KM520S\r\n", 2}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.label); });

TEST_F(DownloadTest, UntrustedCertificateFailsBeforeAnyRequest) {
  EXPECT_FALSE(Download("untrusted").has_value());
  EXPECT_TRUE(servers.Report().requests.empty());
}

TEST_F(DownloadTest, CertificateForAnotherHostFailsBeforeAnyRequest) {
  EXPECT_FALSE(Download("wrong_host").has_value());
  EXPECT_TRUE(servers.Report().requests.empty());
}

TEST_F(DownloadTest, SystemStoreDoesNotTrustTheTestAuthority) {
  servers.Script({{.body = "x"}, {.body = "KM520S\r\n"}});
  ProductListDownload download = From(UrlOn("good"));
  download.certificateAuthorities.clear();
  EXPECT_FALSE(DownloadProductList(download).has_value());
  EXPECT_TRUE(servers.Report().requests.empty());
}

TEST_F(DownloadTest, ServerThatNeverSpeaksFailsWithinTheTimeOut) {
  const auto start = steady_clock::now();
  EXPECT_FALSE(Download("silent").has_value());
  EXPECT_LT(SecondsSince(start), 15.0);
}

TEST_F(DownloadTest, ServerThatNeverAnswersTheGetFailsWithinTheTimeOut) {
  servers.Script({{.hang = true}});
  const auto start = steady_clock::now();
  EXPECT_FALSE(Download("good").has_value());
  EXPECT_LT(SecondsSince(start), 15.0);
  EXPECT_EQ(servers.Report().RequestsTo("good").size(), 1u);
}

// The detail names the URL and the step, and gives curl's own words.
TEST_F(DownloadTest, ClosedPortFailsAtOnceAndSaysWhy) {
  const std::string url = ProductListUrlOnHost("127.0.0.1:1");
  const auto start = steady_clock::now();
  const Result result = DownloadProductList(From(url));
  EXPECT_LT(SecondsSince(start), 2.0);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().subject, os::Utf8ToUtf16(url));
  EXPECT_EQ(result.error().step, "connect");
  EXPECT_NE(result.error().reason.find("127.0.0.1 port 1"), std::string::npos)
      << result.error().reason;
}

TEST_F(DownloadTest, NoNetworkFailsAtOnceWithoutAnyRequest) {
  links.up = false;
  for (const auto& proxy : {std::optional<os::ProxySetting>(), Setting(ProxyUrl())}) {
    const auto start = steady_clock::now();
    const Result result = Download("good", proxy);
    EXPECT_LT(SecondsSince(start), 0.5);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().reason, "the machine has no network");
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
    const os::http::InterfaceLinks realLinks;
    if (realLinks.AnyLinkUp()) _exit(1);
    const auto start = steady_clock::now();
    if (DownloadProductList({.url = UrlOn("good"), .links = realLinks})) _exit(2);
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
  std::string url;
};

void PrintTo(const UnusableUrlCase& c, std::ostream* out) { *out << c.label; }

class UnusableUrlTest : public DownloadTest, public testing::WithParamInterface<UnusableUrlCase> {};

TEST_P(UnusableUrlTest, FailsWithoutAnyRequest) {
  const Result result = DownloadProductList(From(GetParam().url));
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(result.error().reason.empty());
  EXPECT_TRUE(servers.Report().connections.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UnusableUrlTest,
    testing::Values(
        UnusableUrlCase{"NotAUrl", "products"},
        UnusableUrlCase{"OtherScheme", "ftp://127.0.0.1/pz_optic/mvk/product_s.csv"},
        UnusableUrlCase{"HostLongerThanItsRoom",
                        "https://" + std::string(64, 'a') + "/pz_optic/mvk/product_s.csv"},
        UnusableUrlCase{"PathLongerThanItsRoom", "https://127.0.0.1/" + std::string(64, 'p')}),
    [](const testing::TestParamInfo<UnusableUrlCase>& info) {
      return std::string(info.param.label);
    });

// Settings that ParseProxyUrl() never gives, whose proxy text names no proxy
// to go through: the download fails before any request rather than going
// directly.
TEST_F(DownloadTest, ProxyTextWithoutHostOrPortFailsWithoutAnyRequest) {
  const std::u16string port = os::Utf8ToUtf16(std::to_string(servers.Port("proxy")));
  for (const std::u16string& server :
       {u"127.0.0.1" + port, std::u16string(u"127.0.0.1:0"), u":" + port,
        std::u16string(506, u'h') + u":" + port}) {  // longer than a value may be
    SCOPED_TRACE(os::Utf16ToUtf8(server));
    EXPECT_FALSE(Download("good", os::ProxySetting{.server = server, .userName = {}, .password = {}})
                     .has_value());
  }
  const Traffic traffic = servers.Report();
  EXPECT_TRUE(traffic.connections.empty());
  EXPECT_TRUE(traffic.proxy.empty());
}

// A proxy variable of the environment is the user's setting only when it is
// passed as one (os::ReadProxySetting()): curl never takes one on its own.
TEST_F(DownloadTest, ProxyVariablesAreNotCurlsToTake) {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ASSERT_EQ(setenv(name, "http://127.0.0.1:1", 1), 0);
  }
  servers.Script({{.body = "x"}, {.body = "KM520S\r\n"}});
  EXPECT_EQ(TextOf(Download("good")), u"KM520S\r\n");
  ClearProxyEnvironment();
  EXPECT_TRUE(servers.Report().proxy.empty());
}

// https_proxy=http://[::1]:3128: the bracketed host stays whole, and the
// download goes through the proxy listening on ::1.
TEST_F(DownloadTest, Ipv6ProxyCarriesTheDownload) {
  const std::uint16_t port = servers.Port("proxy6");
  if (port == 0) GTEST_SKIP() << "no IPv6 loopback address";
  servers.Script({{.body = "probe"}, {.body = "first"}, {.body = "KM520S\r\n"}});

  EXPECT_EQ(TextOf(Download("good", Setting("http://[::1]:" + std::to_string(port)))),
            u"KM520S\r\n");

  const Traffic traffic = servers.Report();
  EXPECT_EQ(traffic.RequestsTo("good").size(), 3u);
  ASSERT_EQ(traffic.proxy.size(), 2u);
  for (const auto& tunnel : traffic.proxy) {
    EXPECT_EQ(tunnel.server, "proxy6");
    EXPECT_EQ(tunnel.method, "CONNECT");
  }
}

// The dialog downloads off its GUI thread: downloads on two threads at once
// share nothing and both succeed.
TEST_F(DownloadTest, DownloadsOnTwoThreadsAtOnce) {
  servers.Script(std::vector<ScriptedResponse>(6, {.body = "KM520S\r\n"}));
  const ProductListServer direct(From(UrlOn("good")));
  const ProductListServer throughProxy(From(UrlOn("good"), Setting(ProxyUrl())));
  auto first = std::async(std::launch::async, [&] { return direct.Download(); });
  auto second = std::async(std::launch::async, [&] { return throughProxy.Download(); });
  EXPECT_EQ(TextOf(first.get()), u"KM520S\r\n");
  EXPECT_EQ(TextOf(second.get()), u"KM520S\r\n");
  EXPECT_EQ(servers.Report().RequestsTo("good").size(), 5u);
}

TEST_F(DownloadTest, ModelListComesFromTheServerWhenItAnswers) {
  servers.Script({{.body = "x"}, {.body = "KIRU413P,a,b\r\n\r\n\"KM520S\"\r\n"}});

  const ModelList models = LoadModelList(ProductListServer(From(UrlOn("good"))));

  EXPECT_TRUE(models.downloaded);
  EXPECT_EQ(models.items, (std::vector<std::u16string>{u"KIRU413P", u"", u"\"KM520S\""}));
  EXPECT_EQ(models.productText, u"KIRU413P,a,b\r\n\r\n\"KM520S\"\r\n");
  EXPECT_EQ(models.productList.size(), 3u);
  EXPECT_TRUE(models.whyBuiltIn.empty());
}

TEST_F(DownloadTest, ModelListOfAnEmptyDownloadIsEmpty) {
  servers.Script({{.body = ""}, {.body = ""}});
  const ModelList models = LoadModelList(ProductListServer(From(UrlOn("good"))));
  EXPECT_TRUE(models.downloaded);
  EXPECT_TRUE(models.items.empty());
}

TEST_F(DownloadTest, ModelListIsTheBuiltInOneWhenTheDownloadFails) {
  servers.Script({{.status = 404}});

  const ModelList models = LoadModelList(ProductListServer(From(UrlOn("good"))));

  EXPECT_FALSE(models.downloaded);
  EXPECT_EQ(models.items, (std::vector<std::u16string>{u"KM520S", u"その他製品", u"", u""}));
  EXPECT_TRUE(models.productText.empty());
  EXPECT_TRUE(models.productList.empty());
  EXPECT_EQ(models.whyBuiltIn.ToText(), UrlOn("good") + ": GET: the server answered HTTP 404");
}

}  // namespace
