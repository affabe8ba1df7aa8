/*
 * Tests BringToLoudness, MeasureLoudness and DescribeLoudness on synthetic excerpts at 44.1 kHz.
 * An Excerpt keeps its samples as doubles, renders them to little-endian 16-bit bytes at a given
 * gain and counts each render. A test can therefore hand BringToLoudness both the unchanged bytes
 * and a renderer, then check how many renders the search asked for. Outcome figures are compared
 * exactly with MeasureLoudness on the same bytes. Parameterized cases cover reaching the target,
 * being held by the true-peak ceiling and excerpts with no integrated loudness, and separate tests
 * cover a failing renderer and the wording of the notes.
 */
#include "audio/loudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr std::uint32_t kRate = 44100;

// An excerpt before its rounding to 16 bits, and its renders: the samples
// with a gain, rounded and clipped as the converter writes them.
class Excerpt {
 public:
  explicit Excerpt(std::vector<double> values) : values_(std::move(values)) {}

  // Turns the gain from decibels into a linear factor (+6 dB gives about 1.995, -20 dB gives 0.1),
  // scales each value by 32768, rounds it and clamps it to the 16-bit range, so 1.0 at unity gain
  // becomes 32767 instead of wrapping. The returned span views bytes_, which the next Render
  // clears and refills, so a caller that needs the bytes later must copy them first, as the tests
  // do with `unchanged`.
  std::span<const std::uint8_t> Render(double gainDb) {
    // Tests compare this count with the renders the search is expected to make, after taking away
    // or resetting their own first render.
    ++renders;
    const double factor = std::pow(10.0, gainDb / 20.0);
    bytes_.clear();
    for (const double value : values_) {
      const auto sample =
          static_cast<std::int16_t>(std::clamp(std::lround(value * factor * 32768), -32768L, 32767L));
      bytes_.push_back(static_cast<std::uint8_t>(sample));
      // The cast to uint16_t before the shift makes a negative sample give its two's-complement
      // high byte; for example, -2 (0xFFFE) is written as FE FF.
      bytes_.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> 8));
    }
    return bytes_;
  }

  // Wraps Render in the callback BringToLoudness takes. The lambda captures this, so the Excerpt
  // must outlive the search. The optional is always filled, so this renderer never fails; the
  // failed-render test passes its own callback instead.
  RenderWithGain Renderer() {
    return [this](double gainDb) { return std::optional(Render(gainDb)); };
  }

  int renders = 0;

 private:
  std::vector<double> values_;
  std::vector<std::uint8_t> bytes_;
};

// The fixed seed gives every run the same samples, which keeps the expected render counts stable.
// The length is seconds times kRate, truncated, so 5 s gives 220500 values.
std::vector<double> Noise(double seconds, double deviation) {
  std::mt19937 random(5);
  std::normal_distribution<double> normal(0.0, deviation);
  std::vector<double> values(static_cast<std::size_t>(seconds * kRate));
  for (double& value : values) value = normal(random);
  return values;
}

// A 1 kHz sine takes 44.1 samples per cycle at this rate, so the samples mostly miss the sine's
// crests.
std::vector<double> Tone(double seconds, double amplitude) {
  std::vector<double> values(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = amplitude * std::sin(2 * std::numbers::pi * 1000 * i / kRate);
  }
  return values;
}

struct TargetCase {
  const char* name;
  std::vector<double> excerpt;
  double target;
  bool held;    // by the ceiling
  int renders;  // that the search makes
};

// Lets gtest name a failing case instead of printing its whole sample vector.
void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

class BringToLoudnessTest : public testing::TestWithParam<TargetCase> {};

// The figures are those of the samples as written: the loudness reaches the
// target unless the true peak would pass the ceiling, which it never does.
TEST_P(BringToLoudnessTest, ReachesTheTargetOrStopsAtTheCeiling) {
  const TargetCase& c = GetParam();
  Excerpt excerpt(c.excerpt);
  // The unity-gain render is copied because the search's own renders overwrite the span. The copy
  // is what the search measures as "before".
  const std::span<const std::uint8_t> rendered = excerpt.Render(0.0);
  const std::vector<std::uint8_t> unchanged(rendered.begin(), rendered.end());
  const auto outcome = BringToLoudness(c.target, kRate, unchanged, excerpt.Renderer());
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  // Subtracting one removes this test's own render, leaving only the renders the search made.
  EXPECT_EQ(excerpt.renders - 1, c.renders);

  const LoudnessReading before = *MeasureLoudness(unchanged, kRate);
  EXPECT_EQ(outcome->before.integrated, before.integrated);
  EXPECT_EQ(outcome->before.truePeak, before.truePeak);
  // Rendering again at the chosen gain checks the outcome's "after" figures against the bytes that
  // would actually be written.
  const LoudnessReading written = *MeasureLoudness(excerpt.Render(outcome->gainDb), kRate);
  EXPECT_EQ(outcome->after.integrated, written.integrated);
  EXPECT_EQ(outcome->after.truePeak, written.truePeak);

  EXPECT_EQ(outcome->heldByCeiling, c.held);
  // In every case the written true peak sits at least 0.05 dB under the ceiling. When held, it
  // must also come within 0.1 dB of the ceiling, so no more gain is given up than needed.
  EXPECT_LE(written.truePeak, kTruePeakCeiling - 0.05);
  if (c.held) {
    EXPECT_LT(written.integrated, c.target);
    EXPECT_GT(written.truePeak, kTruePeakCeiling - 0.1);
  } else {
    EXPECT_NEAR(written.integrated, c.target, 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Excerpts, BringToLoudnessTest,
    testing::Values(TargetCase{"QuietToneUp", Tone(5, 0.01), -23, false, 1},
                    TargetCase{"LoudNoiseDown", Noise(5, 0.3), -20, false, 1},
                    TargetCase{"ToneHeldByItsPeak", Tone(5, 0.1), 0, true, 1},
                    // The unchanged excerpt is clipped, so its true peak reads
                    // low: renders pass the ceiling, each by less, until the
                    // gain has come down far enough.
                    TargetCase{"ClippedNoiseHeld", Noise(5, 0.8), 0, true, 3}),
    [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

struct UnmeasurableCase {
  const char* name;
  std::vector<double> excerpt;
  std::string line;
};

void PrintTo(const UnmeasurableCase& c, std::ostream* out) { *out << c.name; }

class UnmeasurableTest : public testing::TestWithParam<UnmeasurableCase> {};

// Without an integrated loudness there is nothing to bring to the target:
// the excerpt stays as it was, with a note that says why.
TEST_P(UnmeasurableTest, IsLeftAsItIsWithANote) {
  Excerpt excerpt(GetParam().excerpt);
  const std::span<const std::uint8_t> rendered = excerpt.Render(0.0);
  const std::vector<std::uint8_t> unchanged(rendered.begin(), rendered.end());
  // Reset after the test's own render so that any render by the search would show; none is
  // expected.
  excerpt.renders = 0;
  const auto outcome = BringToLoudness(-14, kRate, unchanged, excerpt.Renderer());
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(excerpt.renders, 0);
  EXPECT_EQ(outcome->gainDb, 0.0);
  EXPECT_EQ(DescribeLoudness(*outcome), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Excerpts, UnmeasurableTest,
    testing::Values(
        UnmeasurableCase{"ShorterThanABlock", Tone(0.3, 0.5),
                         "loudness: the excerpt of 0:00.300 is too short to measure (0:00.400 at "
                         "least); it is written without a gain"},
        UnmeasurableCase{"Silent", std::vector<double>(kRate * 2, 0.0),
                         "loudness: the excerpt is too quiet to measure (below -70 LUFS "
                         "throughout); it is written without a gain"}),
    [](const testing::TestParamInfo<UnmeasurableCase>& info) {
      return std::string(info.param.name);
    });

// A renderer that returns nullopt makes the search fail, and the error string is empty rather than
// a message of the search's own.
TEST(BringToLoudnessTest, FailedRenderEndsTheSearchWithoutAReasonOfItsOwn) {
  Excerpt excerpt(Tone(2, 0.1));
  const std::span<const std::uint8_t> rendered = excerpt.Render(0.0);
  const std::vector<std::uint8_t> unchanged(rendered.begin(), rendered.end());
  const auto outcome =
      BringToLoudness(-14, kRate, unchanged, [](double) { return std::nullopt; });
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "");
}

TEST(DescribeLoudnessTest, SaysWhenTheCeilingHeldTheGain) {
  LoudnessOutcome outcome{.before = {.integrated = -20.04, .truePeak = -6.0},
                          .after = {.integrated = -15.06, .truePeak = -1.06},
                          .gainDb = 4.94,
                          .heldByCeiling = true,
                          .excerptSeconds = 30};
  // Each figure is rounded to one decimal (-15.06 to -15.1, 4.94 to +4.9 with its sign), and the
  // ceiling clause appears only while heldByCeiling is set.
  EXPECT_EQ(DescribeLoudness(outcome),
            "loudness: -20.0 LUFS (true peak -6.0 dBTP) before, -15.1 LUFS (true peak -1.1 dBTP) "
            "after a gain of +4.9 dB, held under the true-peak ceiling of -1.0 dBTP");
  outcome.heldByCeiling = false;
  EXPECT_EQ(DescribeLoudness(outcome),
            "loudness: -20.0 LUFS (true peak -6.0 dBTP) before, -15.1 LUFS (true peak -1.1 dBTP) "
            "after a gain of +4.9 dB");
}

// Brought down to the lowest target, an excerpt can end under the meter's
// gate, or silent, once rounded to 16 bits: the note says so, not "-inf".
TEST(DescribeLoudnessTest, SaysWhenTheGainLeftNoMeasurableLoudness) {
  // An integrated loudness of minus infinity reads as "below -70 LUFS", and a true peak of minus
  // infinity reads as "silent".
  LoudnessOutcome outcome{.before = {.integrated = -11.4, .truePeak = -6.0},
                          .after = {.integrated = -HUGE_VAL, .truePeak = -64.7},
                          .gainDb = -58.6,
                          .excerptSeconds = 1};
  EXPECT_EQ(DescribeLoudness(outcome),
            "loudness: -11.4 LUFS (true peak -6.0 dBTP) before, below -70 LUFS (true peak "
            "-64.7 dBTP) after a gain of -58.6 dB");
  outcome.after.truePeak = -HUGE_VAL;
  EXPECT_EQ(DescribeLoudness(outcome),
            "loudness: -11.4 LUFS (true peak -6.0 dBTP) before, below -70 LUFS (silent) after a "
            "gain of -58.6 dB");
}

}  // namespace
