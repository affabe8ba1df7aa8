/*
 * Tests ChooseConversionRoute, which picks a conversion route from the extension of a path's last
 * component, compared without case. The cases show two kinds of match. ".mp3" or ".wav" found
 * anywhere in the extension, as in ".mp3x" or ".wave", gives kMp3 or kWav. Listed decoded
 * extensions such as flac, m4a, mp4, aac, ogg, opus, aiff or wv give kMp3 only when they are the
 * whole extension. Anything else, or no dot at all, gives kNone.
 */
#include "reading/route_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RouteCase {
  const char* name;
  std::string path;
  // The route expected for the path.
  ConversionRoute route;
};

// Makes gtest print a failing case by its name.
void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class ChooseConversionRouteTest : public testing::TestWithParam<RouteCase> {};

TEST_P(ChooseConversionRouteTest, PicksByTheExtensionInAnyCase) {
  EXPECT_EQ(ChooseConversionRoute(GetParam().path), GetParam().route);
}

// Traced: "a.wav.ogg" has the extension ".ogg", so it routes as kMp3 despite the earlier ".wav".
// "/music.mp3/a" has no extension in its last component, so kNone. "a.flacx" and "a.fla" miss the
// whole ".flac", unlike "a.mp3x".
INSTANTIATE_TEST_SUITE_P(
    Names, ChooseConversionRouteTest,
    testing::Values(RouteCase{"Mp3", "/music/a.mp3", ConversionRoute::kMp3},
                    RouteCase{"Mp3MixedCase", "a.Mp3", ConversionRoute::kMp3},
                    RouteCase{"Mp3Longer", "a.mp3x", ConversionRoute::kMp3},
                    RouteCase{"Wav", "a.wav", ConversionRoute::kWav},
                    RouteCase{"WavUpperCase", "A.WAV", ConversionRoute::kWav},
                    RouteCase{"Wave", "a.wave", ConversionRoute::kWav},
                    RouteCase{"OnlyTheLastExtension", "a.wav.txt", ConversionRoute::kNone},
                    RouteCase{"DotInTheFolder", "/music.mp3/a", ConversionRoute::kNone},
                    RouteCase{"Flac", "/music/a.flac", ConversionRoute::kMp3},
                    RouteCase{"FlacUpperCase", "A.FLAC", ConversionRoute::kMp3},
                    RouteCase{"M4a", "a.m4a", ConversionRoute::kMp3},
                    RouteCase{"Mp4", "a.Mp4", ConversionRoute::kMp3},
                    RouteCase{"Aac", "a.aac", ConversionRoute::kMp3},
                    RouteCase{"Ogg", "a.ogg", ConversionRoute::kMp3},
                    RouteCase{"Oga", "a.oga", ConversionRoute::kMp3},
                    RouteCase{"Opus", "a.opus", ConversionRoute::kMp3},
                    RouteCase{"Aif", "a.aif", ConversionRoute::kMp3},
                    RouteCase{"Aiff", "a.AIFF", ConversionRoute::kMp3},
                    RouteCase{"WavPack", "a.wv", ConversionRoute::kMp3},
                    RouteCase{"LastExtensionDecoded", "a.wav.ogg", ConversionRoute::kMp3},
                    RouteCase{"DecodedOnlyWhole", "a.flac.part", ConversionRoute::kNone},
                    RouteCase{"DecodedNotLonger", "a.flacx", ConversionRoute::kNone},
                    RouteCase{"DecodedNotShorter", "a.fla", ConversionRoute::kNone},
                    RouteCase{"Midi", "a.mid", ConversionRoute::kNone},
                    RouteCase{"Text", "a.txt", ConversionRoute::kNone},
                    RouteCase{"WavWithoutDot", "wav", ConversionRoute::kNone},
                    RouteCase{"Empty", "", ConversionRoute::kNone}),
    [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

}  // namespace
