#include "convert/route_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RouteCase {
  const char* name;
  std::u16string extension;
  ConversionRoute route;
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class ChooseConversionRouteTest : public testing::TestWithParam<RouteCase> {};

TEST_P(ChooseConversionRouteTest, PicksByPatternInAnyCase) {
  EXPECT_EQ(ChooseConversionRoute(GetParam().extension), GetParam().route);
}

INSTANTIATE_TEST_SUITE_P(
    Extensions, ChooseConversionRouteTest,
    testing::Values(RouteCase{"Mp3", u".mp3", ConversionRoute::kMp3},
                    RouteCase{"Mp3MixedCase", u".Mp3", ConversionRoute::kMp3},
                    RouteCase{"Mp3Longer", u".mp3x", ConversionRoute::kMp3},
                    RouteCase{"Wav", u".wav", ConversionRoute::kWav},
                    RouteCase{"WavUpperCase", u".WAV", ConversionRoute::kWav},
                    RouteCase{"Wave", u".wave", ConversionRoute::kWav},
                    RouteCase{"Mp3BeforeWav", u".wav.mp3", ConversionRoute::kMp3},
                    RouteCase{"Ogg", u".ogg", ConversionRoute::kNone},
                    RouteCase{"WavWithoutDot", u"wav", ConversionRoute::kNone},
                    RouteCase{"Empty", u"", ConversionRoute::kNone}),
    [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

}  // namespace
