/*
 * Checks that MakeProxyText turns an optional proxy setting into host:port text. The host is cut
 * at the first colon, or kept through a closing bracket, and the port is read as a number.
 */
#include "productlist/proxy_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct ProxyTextCase {
  const char* label;
  std::optional<std::u16string> proxyServer;
  std::u16string proxyText;
};

void PrintTo(const ProxyTextCase& c, std::ostream* out) { *out << c.label; }

class ProxyTextTest : public testing::TestWithParam<ProxyTextCase> {};

TEST_P(ProxyTextTest, IsHostColonPort) {
  const auto& value = GetParam().proxyServer;
  EXPECT_EQ(MakeProxyText(value ? std::optional<std::u16string_view>(*value) : std::nullopt),
            GetParam().proxyText);
}

// The port is read like a signed integer clamped to the 32-bit int range, skipping leading blanks
// and stopping at the first non-digit, then kept to its low 16 bits: 65616 - 65536 = 80,
// 2147483647 keeps 0xFFFF = 65535, and -1 gives 65535. A per-protocol list is not split. No colon,
// no value, a bracket without a port, or a setting over 510 characters gives ":0".
INSTANTIATE_TEST_SUITE_P(
    Values, ProxyTextTest,
    testing::Values(
        ProxyTextCase{"HostAndPort", u"proxy.example:8080", u"proxy.example:8080"},
        ProxyTextCase{"PortAbove65535KeepsItsLow16Bits", u"proxy:65616", u"proxy:80"},
        ProxyTextCase{"PortAboveIntIsClamped", u"proxy:99999999999", u"proxy:65535"},
        ProxyTextCase{"NegativePort", u"proxy:-1", u"proxy:65535"},
        ProxyTextCase{"BlanksBeforeThePort", u"proxy: \t3128", u"proxy:3128"},
        ProxyTextCase{"TextAfterThePort", u"proxy:3128/", u"proxy:3128"},
        ProxyTextCase{"PortWithoutDigits", u"proxy:http", u"proxy:0"},
        ProxyTextCase{"PerProtocolListIsCutAtItsFirstColon", u"http=proxy:80;https=proxy:443",
                      u"http=proxy:80"},
        ProxyTextCase{"Ipv6LiteralKeepsItsBrackets", u"[::1]:3128", u"[::1]:3128"},
        ProxyTextCase{"Ipv6LiteralWithoutPort", u"[fe80::1]", u":0"},
        ProxyTextCase{"UnclosedBracketIsCutAtItsFirstColon", u"[::1:3128", u"[:0"},
        ProxyTextCase{"NoColon", u"proxy", u":0"},
        ProxyTextCase{"NoValue", std::nullopt, u":0"},
        ProxyTextCase{"Longest510Characters", std::u16string(505, u'h') + u":8080",
                      std::u16string(505, u'h') + u":8080"},
        ProxyTextCase{"LongerThan1023BytesIsNotRead", std::u16string(506, u'h') + u":8080",
                      u":0"}),
    [](const testing::TestParamInfo<ProxyTextCase>& info) {
      return std::string(info.param.label);
    });

}  // namespace
