#include "os/network/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct UrlCase {
  const char* label;
  std::string url;
  std::optional<os::http::UrlParts> parts;  // nullopt: refused
};

void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.label; }

class ParseUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(ParseUrlTest, SplitsTheUrlAsCurlReadsIt) {
  const auto parts = os::http::ParseUrl(GetParam().url);
  ASSERT_EQ(parts.has_value(), GetParam().parts.has_value());
  if (!parts) return;
  EXPECT_EQ(parts->scheme, GetParam().parts->scheme);
  EXPECT_EQ(parts->host, GetParam().parts->host);
  EXPECT_EQ(parts->port, GetParam().parts->port);
  EXPECT_EQ(parts->path, GetParam().parts->path);
}

using Parts = os::http::UrlParts;

INSTANTIATE_TEST_SUITE_P(
    Urls, ParseUrlTest,
    testing::Values(
        UrlCase{"ProductList", "https://products.example.invalid/pz_optic/mvk/product_s.csv",
                Parts{"https", "products.example.invalid", 443, "/pz_optic/mvk/product_s.csv"}},
        UrlCase{"ExplicitPort", "https://127.0.0.1:8443/a", Parts{"https", "127.0.0.1", 8443, "/a"}},
        UrlCase{"Http", "http://host/", Parts{"http", "host", 80, "/"}},
        UrlCase{"NoPath", "http://host", Parts{"http", "host", 80, "/"}},
        UrlCase{"QueryKeptFragmentDropped", "HTTPS://Host/x?y=1#top",
                Parts{"https", "Host", 443, "/x?y=1"}},
        UrlCase{"OtherScheme", "ftp://host/x", Parts{"ftp", "host", 21, "/x"}},
        UrlCase{"Ipv6Literal", "https://[::1]:444/x", Parts{"https", "[::1]", 444, "/x"}},
        UrlCase{"NoScheme", "host/x", std::nullopt},
        UrlCase{"NoHost", "https:///", std::nullopt},
        UrlCase{"UserInformation", "https://user:pw@host/x", std::nullopt},
        UrlCase{"EmptyUserInformation", "https://@host/x", std::nullopt},
        UrlCase{"PortZero", "https://host:0/x", std::nullopt},
        UrlCase{"PortTooLarge", "https://host:65536/x", std::nullopt},
        UrlCase{"PortNotANumber", "https://host:web/x", std::nullopt},
        UrlCase{"UnclosedIpv6Literal", "https://[::1/x", std::nullopt}),
    [](const testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.label); });

}  // namespace
