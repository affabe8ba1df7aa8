#include "os/network/internet_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct ProxyUrlCase {
  const char* label;
  std::string url;
  std::optional<std::u16string> server;  // nullopt: no usable setting
  std::string userName;
  std::string password;
};

void PrintTo(const ProxyUrlCase& c, std::ostream* out) { *out << c.label; }

class ParseProxyUrlTest : public testing::TestWithParam<ProxyUrlCase> {};

TEST_P(ParseProxyUrlTest, GivesHostAndPortAndKeepsCredentialsApart) {
  const auto setting = os::ParseProxyUrl(GetParam().url);
  ASSERT_EQ(setting.has_value(), GetParam().server.has_value());
  if (!setting) return;
  EXPECT_EQ(setting->server, *GetParam().server);
  EXPECT_EQ(setting->userName, GetParam().userName);
  EXPECT_EQ(setting->password, GetParam().password);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ParseProxyUrlTest,
    testing::Values(
        ProxyUrlCase{"HttpUrl", "http://proxy.example:3128", u"proxy.example:3128", "", ""},
        ProxyUrlCase{"WithoutScheme", "proxy.example:3128", u"proxy.example:3128", "", ""},
        ProxyUrlCase{"SchemeInCapitalsAndPath", "HTTP://proxy.example:3128/", u"proxy.example:3128",
                     "", ""},
        ProxyUrlCase{"Credentials", "http://user:pa%3As%20s@proxy:8080", u"proxy:8080", "user",
                     "pa:s s"},
        ProxyUrlCase{"UserNameOnly", "http://user@proxy:8080", u"proxy:8080", "user", ""},
        ProxyUrlCase{"AtSignInPassword", "http://user:a@b@proxy:8080", u"proxy:8080", "user", "a@b"},
        ProxyUrlCase{"NoPort", "http://proxy", u"proxy:1080", "", ""},
        ProxyUrlCase{"PortWithLeadingZero", "http://proxy:03128", u"proxy:3128", "", ""},
        ProxyUrlCase{"Ipv6Literal", "http://[::1]:3128", u"[::1]:3128", "", ""},
        ProxyUrlCase{"SocksIsNotUsable", "socks5://proxy:1080", std::nullopt, "", ""},
        ProxyUrlCase{"HttpsProxyIsNotUsable", "https://proxy:443", std::nullopt, "", ""},
        ProxyUrlCase{"NoHost", "http://:3128", std::nullopt, "", ""},
        ProxyUrlCase{"PortZero", "http://proxy:0", std::nullopt, "", ""},
        ProxyUrlCase{"PortTooLarge", "http://proxy:65536", std::nullopt, "", ""},
        ProxyUrlCase{"PortNotANumber", "http://proxy:web", std::nullopt, "", ""},
        // Not read as the C runtime reads a number (3128), nor cut to 16 bits
        // (80): the setting is unusable.
        ProxyUrlCase{"PortWithTrailingLetters", "http://proxy:3128abc", std::nullopt, "", ""},
        ProxyUrlCase{"PortOf65536Plus80", "http://proxy:65616", std::nullopt, "", ""},
        ProxyUrlCase{"Empty", "", std::nullopt, "", ""}),
    [](const testing::TestParamInfo<ProxyUrlCase>& info) { return std::string(info.param.label); });

class ReadProxySettingTest : public testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "http_proxy"}) {
      unsetenv(name);
    }
  }
  static void Set(const char* name, const char* value) { ASSERT_EQ(setenv(name, value, 1), 0); }
  static std::u16string Server() {
    const auto setting = os::ReadProxySetting();
    return setting ? setting->server : u"(none)";
  }
};

TEST_F(ReadProxySettingTest, TakesTheFirstVariableThatIsSet) {
  EXPECT_EQ(Server(), u"(none)");
  Set("http_proxy", "http://plain:1");
  EXPECT_EQ(Server(), u"(none)") << "http_proxy is not for HTTPS";
  Set("ALL_PROXY", "http://all-upper:4");
  EXPECT_EQ(Server(), u"all-upper:4");
  Set("all_proxy", "http://all:3");
  EXPECT_EQ(Server(), u"all:3");
  Set("HTTPS_PROXY", "http://https-upper:2");
  EXPECT_EQ(Server(), u"https-upper:2");
  Set("https_proxy", "");
  EXPECT_EQ(Server(), u"https-upper:2") << "an empty value is no setting";
  Set("https_proxy", "http://https:1");
  EXPECT_EQ(Server(), u"https:1");
}

TEST_F(ReadProxySettingTest, UnusableFirstSettingMeansNoProxy) {
  Set("https_proxy", "socks5://proxy:1080");
  Set("all_proxy", "http://all:3");
  EXPECT_EQ(Server(), u"(none)");
}

}  // namespace
