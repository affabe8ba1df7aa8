#include "os/network/http.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "os/network/network_links.h"
#include "os/service.h"

namespace {

namespace http = os::http;

struct CrackCase {
  const char* label;
  std::u16string url;
  bool cracked;
  http::Scheme scheme = http::Scheme::kOther;
  std::u16string host{};
  std::uint16_t port = 0;
  std::u16string path{};
};

void PrintTo(const CrackCase& c, std::ostream* out) { *out << c.label; }

class CrackUrlTest : public testing::TestWithParam<CrackCase> {};

TEST_P(CrackUrlTest, SplitsTheUrl) {
  http::UrlParts parts;
  ASSERT_EQ(http::CrackUrl(GetParam().url, parts), GetParam().cracked);
  if (!GetParam().cracked) return;
  EXPECT_EQ(parts.scheme, GetParam().scheme);
  EXPECT_EQ(parts.host, GetParam().host);
  EXPECT_EQ(parts.port, GetParam().port);
  EXPECT_EQ(parts.path, GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, CrackUrlTest,
    testing::Values(
        CrackCase{"ProductList", u"https://products.example.invalid/pz_optic/mvk/product_s.csv",
                  true, http::Scheme::kHttps, u"products.example.invalid", 443,
                  u"/pz_optic/mvk/product_s.csv"},
        CrackCase{"ExplicitPort", u"https://127.0.0.1:8443/a", true, http::Scheme::kHttps,
                  u"127.0.0.1", 8443, u"/a"},
        CrackCase{"Http", u"http://host/", true, http::Scheme::kHttp, u"host", 80, u"/"},
        CrackCase{"NoPath", u"http://host", true, http::Scheme::kHttp, u"host", 80, u"/"},
        CrackCase{"QueryKeptFragmentDropped", u"HTTPS://Host/x?y=1#top", true,
                  http::Scheme::kHttps, u"Host", 443, u"/x?y=1"},
        CrackCase{"OtherScheme", u"ftp://host/x", true, http::Scheme::kOther, u"host", 0, u"/x"},
        CrackCase{"Ipv6Literal", u"https://[::1]:444/x", true, http::Scheme::kHttps, u"[::1]", 444,
                  u"/x"},
        CrackCase{"NoScheme", u"host/x", false},
        CrackCase{"NoHost", u"https:///x", false},
        CrackCase{"UserInformation", u"https://user:pw@host/x", false},
        CrackCase{"PortZero", u"https://host:0/x", false},
        CrackCase{"PortTooLarge", u"https://host:65536/x", false},
        CrackCase{"PortNotANumber", u"https://host:web/x", false}),
    [](const testing::TestParamInfo<CrackCase>& info) { return std::string(info.param.label); });

class ScriptedLinks final : public http::NetworkLinks {
 public:
  explicit ScriptedLinks(bool up) : up_(up) {}
  bool AnyLinkUp() override { return up_; }

 private:
  bool up_;
  os::Service<http::NetworkLinks>::Use installed_{*this};
};

class ConnectedStateTest : public testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  }
};

TEST_F(ConnectedStateTest, ReportsTheLinkAndTheProxySetting) {
  unsigned flags = 0;
  {
    const ScriptedLinks links(true);
    EXPECT_TRUE(http::GetConnectedState(flags));
    EXPECT_EQ(flags, http::kConnectionLan);
    ASSERT_EQ(setenv("https_proxy", "http://proxy:3128", 1), 0);
    EXPECT_TRUE(http::GetConnectedState(flags));
    EXPECT_EQ(flags, http::kConnectionLan | http::kConnectionProxy);
  }
  const ScriptedLinks links(false);
  EXPECT_FALSE(http::GetConnectedState(flags));
  EXPECT_EQ(flags & http::kConnectionLan, 0u);
}

struct ProxyTextCase {
  const char* label;
  std::u16string proxy;
  bool opens;
};

void PrintTo(const ProxyTextCase& c, std::ostream* out) { *out << c.label; }

class ProxySessionTest : public testing::TestWithParam<ProxyTextCase> {};

TEST_P(ProxySessionTest, OpensOnlyForHostAndPort) {
  EXPECT_EQ(http::Session::Open(http::AccessType::kProxy, GetParam().proxy) != nullptr,
            GetParam().opens);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ProxySessionTest,
    testing::Values(ProxyTextCase{"HostAndPort", u"proxy:3128", true},
                    ProxyTextCase{"NoHost", u":3128", false},
                    ProxyTextCase{"PortZero", u"proxy:0", false},
                    ProxyTextCase{"NoPort", u"proxy:", false},
                    ProxyTextCase{"NoColon", u"proxy", false},
                    ProxyTextCase{"Empty", u"", false}),
    [](const testing::TestParamInfo<ProxyTextCase>& info) {
      return std::string(info.param.label);
    });

}  // namespace
