#include "audio/true_peak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct ToneCase {
  const char* name;
  std::uint32_t rate;
  double frequency;  // Hz
  double phase;      // radians at the first sample
};

void PrintTo(const ToneCase& c, std::ostream* out) { *out << c.name; }

class TruePeakToneTest : public testing::TestWithParam<ToneCase> {};

// A tone's true peak is its amplitude, also where every sample misses the
// crests (a quarter of the rate at 45 degrees: the samples lie 3 dB under
// them).  The tone fades in and out over 1000 samples, so that neither end
// makes a step.
TEST_P(TruePeakToneTest, ReadsTheAmplitude) {
  const ToneCase& c = GetParam();
  constexpr double kAmplitude = 0.5;
  std::vector<float> samples(20000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::size_t edge = std::min(i, samples.size() - 1 - i);
    const double fade = edge < 1000 ? 0.5 - 0.5 * std::cos(std::numbers::pi * edge / 1000) : 1.0;
    samples[i] = static_cast<float>(
        fade * kAmplitude * std::sin(2 * std::numbers::pi * c.frequency * i / c.rate + c.phase));
  }
  EXPECT_NEAR(TruePeak(samples, c.rate), 20 * std::log10(kAmplitude), 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Tones, TruePeakToneTest,
    testing::Values(ToneCase{"QuarterRateBetweenTheSamples", 44100, 11025, std::numbers::pi / 4},
                    ToneCase{"OneKilohertz", 44100, 1000, 0.3},
                    ToneCase{"TwentyKilohertz", 44100, 20000, 1.1},
                    ToneCase{"NearNyquistAt32kHz", 32000, 14400, 0.7},
                    ToneCase{"QuarterRateAt32kHz", 32000, 8000, std::numbers::pi / 4}),
    [](const testing::TestParamInfo<ToneCase>& info) { return std::string(info.param.name); });

TEST(TruePeakTest, SilenceHasNoPeak) {
  EXPECT_EQ(TruePeak(std::vector<float>(1000, 0.0f), 44100), -HUGE_VAL);
  EXPECT_EQ(TruePeak({}, 44100), -HUGE_VAL);
}

TEST(TruePeakTest, OneSampleReadsAtLeastItself) {
  const std::vector<float> click{0.25f};
  EXPECT_GE(TruePeak(click, 32000), 20 * std::log10(0.25) - 1e-6);
}

// A tone that starts at full level overshoots at its start: the step from
// silence by a little, and as a meter that mirrors the sound before its
// first sample sees it (ffmpeg's reads 0.58 dB over the amplitude here) by
// more.  The meter reads the higher of the two.
TEST(TruePeakTest, AbruptStartReadsAsAMirroringMeterSeesIt) {
  constexpr float kSample = 0.6193f;  // the samples of a 0.8758 tone at 45 degrees
  std::vector<float> samples;
  for (int i = 0; i < 4000; ++i) samples.push_back(i % 4 < 2 ? kSample : -kSample);
  const double amplitude = 20 * std::log10(kSample * std::numbers::sqrt2);
  EXPECT_GE(TruePeak(samples, 44100), amplitude + 0.58);
}

TEST(TruePeakTest, OversamplesToAtLeast192kHzAndEightTimes) {
  EXPECT_EQ(TruePeakOversampling(44100), 8u);
  EXPECT_EQ(TruePeakOversampling(32000), 8u);
  EXPECT_EQ(TruePeakOversampling(8000), 24u);
  EXPECT_EQ(TruePeakOversampling(22050), 9u);
}

}  // namespace
