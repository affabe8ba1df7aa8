/*
 * Checks that ChooseConversionRoute picks a route from a path's last extension alone. An extension
 * containing ".mp3" or ".wav" in any case, such as ".mp3x" or ".wave", selects that route. A dot
 * in a folder, an earlier extension or no dot at all yields kNone.
 */
#include "convert/route_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RouteCase {
  const char* name;
  std::string path;
  ConversionRoute route;
};

// Makes gtest report a failing case by its name rather than as raw bytes.
void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class ChooseConversionRouteTest : public testing::TestWithParam<RouteCase> {};

TEST_P(ChooseConversionRouteTest, PicksByTheExtensionInAnyCase) {
  EXPECT_EQ(ChooseConversionRoute(GetParam().path), GetParam().route);
}

// In "a.wav.ogg" only ".ogg" is examined, so the case expects kNone.
INSTANTIATE_TEST_SUITE_P(
    Names, ChooseConversionRouteTest,
    testing::Values(RouteCase{"Mp3", "/music/a.mp3", ConversionRoute::kMp3},
                    RouteCase{"Mp3MixedCase", "a.Mp3", ConversionRoute::kMp3},
                    RouteCase{"Mp3Longer", "a.mp3x", ConversionRoute::kMp3},
                    RouteCase{"Wav", "a.wav", ConversionRoute::kWav},
                    RouteCase{"WavUpperCase", "A.WAV", ConversionRoute::kWav},
                    RouteCase{"Wave", "a.wave", ConversionRoute::kWav},
                    RouteCase{"OnlyTheLastExtension", "a.wav.ogg", ConversionRoute::kNone},
                    RouteCase{"DotInTheFolder", "/music.mp3/a", ConversionRoute::kNone},
                    RouteCase{"Ogg", "a.ogg", ConversionRoute::kNone},
                    RouteCase{"WavWithoutDot", "wav", ConversionRoute::kNone},
                    RouteCase{"Empty", "", ConversionRoute::kNone}),
    [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

}  // namespace
