/*
 * Tests the soxr resampler. ResampledLength rounds to the nearest frame, halves up, and gives no
 * value past the 64-bit range or with a zero input rate. Streams from SoxrResamplerFactory::Create
 * must give the same frames whatever the input chunk and output room, pass equal rates unchanged
 * and keep interleaved channels. Create refuses a zero rate or zero channels with a message.
 * InputFramesNeeded is exact at equal rates and reaches further when resampling.
 */
#include "os/sound/resampler_soxr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using os::ResamplerSpec;

// ----- Length -----

struct LengthCase {
  const char* name;
  std::uint32_t fromRate;
  std::uint32_t toRate;
  std::uint64_t frames;
  // nullopt where no length can be given.
  std::optional<std::uint64_t> outFrames;
};

void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }

class ResampledLengthTest : public testing::TestWithParam<LengthCase> {};

TEST_P(ResampledLengthTest, RoundsToNearestHalvesUp) {
  const ResamplerSpec spec{.inputRate = GetParam().fromRate, .outputRate = GetParam().toRate};
  EXPECT_EQ(os::ResampledLength(spec, GetParam().frames), GetParam().outFrames);
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Up24To44 gives 120 × 44100 / 24000 = 220.5, which rounds to 221. LargestThatFits and TooLong lie
// on either side of the 64-bit limit, and a zero input rate gives no length at all.
INSTANTIATE_TEST_SUITE_P(
    Rates, ResampledLengthTest,
    testing::Values(LengthCase{"Empty", 48000, 44100, 0, 0},
                    LengthCase{"OneFrame", 48000, 44100, 1, 1},
                    LengthCase{"Down48To44", 48000, 44100, 123457, 113426},
                    LengthCase{"Down44To32", 44100, 32000, 44101, 32001},
                    LengthCase{"Down96To32", 96000, 32000, 4096, 1365},
                    LengthCase{"Up8To44HalfRoundsUp", 8000, 44100, 1000, 5513},
                    // soxr's own sum in doubles gives 220 here.
                    LengthCase{"Up24To44HalfRoundsUp", 24000, 44100, 120, 221},
                    LengthCase{"Up11To32", 11025, 32000, 4095, 11886},
                    LengthCase{"SameRate", 44100, 44100, 50001, 50001},
                    LengthCase{"LargestThatFits", 44100, 44100, (kMax - 44100) / 44100,
                               (kMax - 44100) / 44100},
                    LengthCase{"TooLong", 44100, 32000, kMax / 32000, std::nullopt},
                    LengthCase{"NoInputRate", 0, 44100, 100, std::nullopt}),
    [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

// ----- Streams -----

// `frames` frames of a 440 Hz sine at `rate`.
std::vector<float> Sine(std::uint32_t rate, std::size_t frames) {
  std::vector<float> samples(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    // 440 Hz at half of full scale.
    samples[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * i / rate));
  }
  return samples;
}

// `input` resampled by a fresh mono stream for `spec`, given `chunk` frames
// at a time and then silence, into `outFrames` frames taken `room` at a time.
std::vector<float> Resample(const ResamplerSpec& spec, const std::vector<float>& input,
                            std::size_t chunk, std::size_t outFrames, std::size_t room) {
  os::SoxrResamplerFactory factory;
  auto resampler = factory.Create(spec);
  EXPECT_TRUE(resampler.has_value());
  if (!resampler) return {};
  // Once the input is used up, chunks of silence are fed so the filter's delayed output can still
  // be drawn.
  const std::vector<float> silence(chunk, 0.0f);
  std::vector<float> out(outFrames);
  std::size_t read = 0;
  std::size_t made = 0;
  std::span<const float> pending;
  // pending holds what the last call did not take. Only when it is empty is the next chunk, or
  // silence, loaded.
  while (made < outFrames) {
    if (pending.empty()) {
      pending = read < input.size()
                    ? std::span(input).subspan(read, std::min(chunk, input.size() - read))
                    : std::span(silence);
      read += pending.size();
    }
    // Output room is capped by `room` and by what is still wanted, so the last call never writes
    // past outFrames.
    const auto processed = (*resampler)->Process(
        pending, std::span(out).subspan(made, std::min(room, outFrames - made)));
    EXPECT_TRUE(processed.has_value());
    if (!processed) return {};
    // Process may take only part of the input, and the rest is fed again on the next pass.
    pending = pending.subspan(processed->inputUsed);
    made += processed->outputMade;
  }
  return out;
}

TEST(SoxrResamplerTest, GivesTheSameFramesWhateverTheChunks) {
  const ResamplerSpec spec{.inputRate = 48000, .outputRate = 44100};
  const std::vector<float> input = Sine(48000, 48000);
  const std::size_t outFrames = *os::ResampledLength(spec, input.size());
  const std::vector<float> whole = Resample(spec, input, input.size(), outFrames, outFrames);
  ASSERT_EQ(whole.size(), outFrames);
  // Uneven chunks of 7 frames and 333 frames of room must match the single-call result exactly,
  // float for float.
  EXPECT_EQ(Resample(spec, input, 1000, outFrames, 16384), whole);
  EXPECT_EQ(Resample(spec, input, 7, outFrames, 333), whole);
}

TEST(SoxrResamplerTest, EqualRatesPassTheSamplesUnchanged) {
  const ResamplerSpec spec{.inputRate = 32000, .outputRate = 32000};
  const std::vector<float> input = Sine(32000, 50001);
  // At equal rates the output must be the input, sample for sample.
  EXPECT_EQ(Resample(spec, input, 16384, input.size(), 16384), input);
}

TEST(SoxrResamplerTest, AStreamKeepsEveryChannel) {
  // The left channel a sine, the right one its negative.
  const ResamplerSpec spec{.inputRate = 44100, .outputRate = 32000, .channels = 2};
  std::vector<float> input;
  for (const float sample : Sine(44100, 4410)) {
    input.push_back(sample);
    input.push_back(-sample);
  }
  os::SoxrResamplerFactory factory;
  auto resampler = factory.Create(spec);
  ASSERT_TRUE(resampler.has_value());
  // 4410 frames × 32000 / 44100 = 3200 stereo frames of room. A single call may make fewer, so
  // only outputMade frames are checked.
  std::vector<float> out(2 * 3200);
  const auto processed = (*resampler)->Process(input, out);
  ASSERT_TRUE(processed.has_value());
  ASSERT_GT(processed->outputMade, 0u);
  for (std::size_t frame = 0; frame < processed->outputMade; ++frame) {
    EXPECT_EQ(out[2 * frame + 1], -out[2 * frame]) << "frame " << frame;
  }
}

struct RefusalCase {
  const char* name;
  ResamplerSpec spec;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class SoxrCreateTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(SoxrCreateTest, RefusesWithAReason) {
  os::SoxrResamplerFactory factory;
  const auto resampler = factory.Create(GetParam().spec);
  ASSERT_FALSE(resampler.has_value());
  // A refusal must carry a non-empty reason, not just a missing value.
  EXPECT_FALSE(resampler.error().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Specs, SoxrCreateTest,
    testing::Values(RefusalCase{"NoInputRate", {.inputRate = 0, .outputRate = 44100}},
                    RefusalCase{"NoOutputRate", {.inputRate = 44100, .outputRate = 0}},
                    RefusalCase{"NoChannels", {.inputRate = 48000, .outputRate = 44100,
                                               .channels = 0}}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(SoxrInputFramesNeededTest, CoversTheOutputAndReachesBeyondItOnlyWhenResampling) {
  os::SoxrResamplerFactory factory;
  // Equal rates need exactly the frames asked for.
  EXPECT_EQ(factory.InputFramesNeeded({.inputRate = 32000, .outputRate = 32000}, 1000), 1000u);
  // 0.5 s at 44.1 kHz covers 0.5 s at 48 kHz, and the filter reaches further.
  EXPECT_GT(factory.InputFramesNeeded({.inputRate = 48000, .outputRate = 44100}, 22050), 24000u);
}

}  // namespace
