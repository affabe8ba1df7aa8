/*
 * Checks ConvertSamples, which turns a loaded PcmData into 16-bit mono bytes at a target rate
 * through a resampler from the given factory. ScriptedResamplerFactory records its create, process
 * and delete calls and can fail at a named one; SoxrResamplerFactory is used where the content of
 * the output matters. The tests cover failure boxes and release, formats that no resampler starts,
 * output lengths, the mix-down, signal quality, and what byteLimit, startFrame and the shaper of
 * SampleConversion do.
 */
#include "audio/sample_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "os/sound/resampler_soxr.h"
#include "support/memory_limit.h"
#include "support/riff_builder.h"
#include "support/scripted_resampler.h"

namespace {

using Texts = std::vector<std::u16string>;
using Calls = std::vector<std::string>;
using Converted = std::expected<std::vector<std::uint8_t>, ConversionFailure>;

constexpr char16_t kCannotStart[] = u"変換が開始できません";
constexpr char16_t kCannotRun[] = u"変換が実行できません";

// Loads the whole image with default bounds. A failed load marks the test failed and returns an
// empty PcmData so the caller can continue.
PcmData Loaded(const std::string& image) {
  std::istringstream stream(image);
  std::expected<PcmData, ConversionFailure> loaded = LoadPcmData(stream, {}, u"in.wav");
  EXPECT_TRUE(loaded.has_value());
  return loaded ? std::move(*loaded) : PcmData{};
}

// Empty on success, so a success compares as no texts.
Texts TextsOf(const Converted& converted) {
  Texts texts;
  if (!converted) {
    for (const os::BoxMessage& box : converted.error().boxes) texts.push_back(box.text);
  }
  return texts;
}

// Reads little-endian 16-bit values as doubles scaled by 32768; a trailing odd byte is ignored.
std::vector<double> Samples16(const std::vector<std::uint8_t>& bytes) {
  std::vector<double> values;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    values.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)) / 32768.0);
  }
  return values;
}

// The whole output at `rate`, no shaper.
SampleConversion At(std::uint32_t rate) {
  return {.sampleRate = rate, .byteLimit = SIZE_MAX, .startFrame = 0, .shaper = {}};
}

// A fresh real resampler factory for each call, so separate conversions share no state.
Converted ConvertTo(std::uint32_t rate, const PcmData& source, std::size_t byteLimit = SIZE_MAX,
                    std::uint64_t startFrame = 0, const SampleShaper& shaper = {}) {
  os::SoxrResamplerFactory resamplers;
  return ConvertSamples(
      source,
      {.sampleRate = rate, .byteLimit = byteLimit, .startFrame = startFrame, .shaper = shaper},
      resamplers, u"in.wav");
}

// The bytes of a conversion that must succeed.
std::vector<std::uint8_t> Bytes(const Converted& converted) {
  EXPECT_TRUE(converted.has_value());
  return converted ? *converted : std::vector<std::uint8_t>{};
}

// One second of a stereo 48 kHz sine.
std::string StereoSecond() {
  // 48000 stereo frames. At 44.1 kHz mono that becomes 44100 frames, or 88200 bytes.
  return riff::Wave16(riff::Pcm(2, 48000, 16), riff::Sine16(1000, 48000, 48000, 0.5, 2));
}

// ----- Failures -----

struct FailureCase {
  const char* name;
  std::string failAt;
  std::u16string message;
  Calls calls;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class SampleConversionFailureTest : public testing::TestWithParam<FailureCase> {};

// A failing create gives only that call and the cannot-start text. A failing process still ends
// with delete and gives the cannot-run text. The reason names the source and target formats, and a
// second run with the same factory must then succeed.
TEST_P(SampleConversionFailureTest, GivesTheStepsBoxAndLeavesTheLibraryFit) {
  ScriptedResamplerFactory resamplers;
  resamplers.failAt = GetParam().failAt;
  const PcmData source = Loaded(StereoSecond());
  const Converted converted = ConvertSamples(source, At(44100), resamplers, u"in.wav");
  EXPECT_EQ(resamplers.calls, GetParam().calls);
  EXPECT_EQ(TextsOf(converted), Texts{GetParam().message});
  ASSERT_FALSE(converted.has_value());
  const os::BoxMessage& box = converted.error().boxes.at(0);
  EXPECT_EQ(box.caption, u"ERROR");
  EXPECT_EQ(box.detail.subject, u"in.wav");
  EXPECT_EQ(box.detail.reason,
            "16-bit 2-channel 48000 Hz PCM to 16-bit 1-channel 44100 Hz PCM: scripted failure");

  // Nothing of the failed conversion stays behind.
  resamplers.failAt.clear();
  const Converted again = ConvertSamples(source, At(44100), resamplers, u"in.wav");
  ASSERT_TRUE(again.has_value());
  // 44100 frames of 2 bytes.
  EXPECT_EQ(again->size(), 88200u);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SampleConversionFailureTest,
    testing::Values(FailureCase{"Create", "create", kCannotStart, {"create"}},
                    FailureCase{"Process", "process", kCannotRun, {"create", "process", "delete"}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(SampleConversionTest, OneResamplerConvertsTheWholeSourceAndIsReleased) {
  ScriptedResamplerFactory resamplers;
  // 60 s of 48 kHz stereo: the 44.1 kHz mono result is 5292000 bytes.
  const PcmData source =
      Loaded(riff::Wave16(riff::Pcm(2, 48000, 16), riff::Sine16(1000, 48000, 48000 * 60, 0.5, 2)));
  // 60 s × 44100 frames × 2 bytes is 5292000. A single create, process and delete covers the whole
  // minute.
  const Converted converted = ConvertSamples(source, At(44100), resamplers, u"in.wav");
  ASSERT_TRUE(converted.has_value());
  EXPECT_EQ(converted->size(), 5292000u);
  EXPECT_EQ(resamplers.calls, (Calls{"create", "process", "delete"}));
}

TEST(SampleConversionTest, SourceAlreadyInTheTargetFormatGoesThroughTheResamplerUnchanged) {
  ScriptedResamplerFactory resamplers;
  const auto samples = riff::Sine16(440, 44100, 1000, 0.8);
  const PcmData source = Loaded(riff::Wave16(riff::Pcm(1, 44100, 16), samples));
  const Converted converted = ConvertSamples(source, At(44100), resamplers, u"in.wav");
  ASSERT_TRUE(converted.has_value());
  EXPECT_EQ(resamplers.calls, (Calls{"create", "process", "delete"}));
  // A 44.1 kHz mono 16-bit source still passes through process, yet its bytes come out unchanged.
  EXPECT_EQ(std::string(converted->begin(), converted->end()), riff::Pcm16(samples));
}

struct RefusedSourceCase {
  const char* name;
  riff::Format format;
};

void PrintTo(const RefusedSourceCase& c, std::ostream* out) { *out << c.name; }

class SampleConversionRefusalTest : public testing::TestWithParam<RefusedSourceCase> {};

// The loader accepts each of these format records, but the conversion refuses before any resampler
// starts.
TEST_P(SampleConversionRefusalTest, FormatsTheLoadAcceptsButNoResamplerStarts) {
  const PcmData source = Loaded(riff::RiffWave(riff::FmtChunk(GetParam().format) +
                                               riff::Chunk("data", std::string(64, 'x'))));
  const Converted converted = ConvertTo(32000, source);
  EXPECT_EQ(TextsOf(converted), Texts{kCannotStart});
}

// Builds a raw format record with avgBytesPerSec and extraSize set to 0 and every other field as
// given.
riff::Format Odd(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                 std::uint16_t blockAlign) {
  return {.formatTag = 1, .channels = channels, .samplesPerSec = rate, .avgBytesPerSec = 0,
          .blockAlign = blockAlign, .bitsPerSample = bits, .extraSize = 0};
}

// The cases cover zero channels, rate 0, 12 bits, 0 bits (as a 14-byte fmt body yields),
// blockAlign 0 for stereo, and blockAlign 65535 for mono.
INSTANTIATE_TEST_SUITE_P(
    Formats, SampleConversionRefusalTest,
    testing::Values(RefusedSourceCase{"NoChannels", Odd(0, 44100, 16, 0)},
                    RefusedSourceCase{"ZeroRate", Odd(1, 0, 16, 2)},
                    RefusedSourceCase{"TwelveBits", Odd(1, 44100, 12, 2)},
                    RefusedSourceCase{"NoBitsFromA14ByteRecord", Odd(1, 44100, 0, 2)},
                    RefusedSourceCase{"BlockAlignZero", Odd(2, 44100, 16, 0)},
                    RefusedSourceCase{"BlockAlignTooLarge", Odd(1, 44100, 16, 65535)}),
    [](const testing::TestParamInfo<RefusedSourceCase>& info) {
      return std::string(info.param.name);
    });

TEST(SampleConversionTest, RefusalSaysWhichConversionThereIsNone) {
  const PcmData source = Loaded(riff::RiffWave(riff::FmtChunk(Odd(1, 44100, 12, 2)) +
                                               riff::Chunk("data", std::string(64, 'x'))));
  const Converted converted = ConvertTo(32000, source);
  ASSERT_FALSE(converted.has_value());
  EXPECT_EQ(converted.error().boxes.at(0).detail.reason,
            "no conversion from 12-bit 1-channel 44100 Hz PCM to 16-bit 1-channel 32000 Hz PCM");
}

TEST(SampleConversionTest, OutputLongerThanMemoryCanCountCannotRun) {
  // A sound said to hold every byte there is, at 1 Hz: its 44.1 kHz output
  // has no length.
  PcmData source;
  // A format and a length, with no sample bytes at all.
  source.format = riff::PcmOf(riff::Pcm(1, 1, 16));
  source.fullSampleBytes = SIZE_MAX;
  EXPECT_EQ(TextsOf(ConvertTo(44100, source)), Texts{kCannotRun});
}

// 200000 bytes are 100000 mono 16-bit frames at 1 Hz. At 44100 Hz they become 4.41e9 frames, or
// 8.82e9 bytes. The limit comes after the load, so only the conversion runs under it.
TEST(SampleConversionDeathTest, RunningOutOfMemoryForTheResultIsAMessage) {
  const auto convert = [] {
    // 100000 frames at 1 Hz become 8.8 GB at 44.1 kHz.
    std::istringstream stream(riff::RiffWave(riff::FmtChunk(riff::Pcm(1, 1, 16)) +
                                             riff::Chunk("data", std::string(200000, '\0'))));
    std::expected<PcmData, ConversionFailure> source = LoadPcmData(stream, {}, u"in.wav");
    if (!source) std::_Exit(2);
    if (!LimitAddressSpace(256ull << 20)) std::_Exit(3);
    std::_Exit(TextsOf(ConvertTo(44100, *source)) == Texts{u"メモリが不足しています"} ? 0 : 1);
  };
  EXPECT_EXIT(convert(), testing::ExitedWithCode(0), "");
}

// ----- What comes out -----

struct LengthCase {
  const char* name;
  std::uint32_t fromRate;
  std::uint32_t toRate;
  std::size_t frames;
  std::size_t outFrames;
};

void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }

class SampleConversionLengthTest : public testing::TestWithParam<LengthCase> {};

// The "xy" tail is half a stereo frame and must not add an output frame; each output frame is 2
// bytes.
TEST_P(SampleConversionLengthTest, WritesRoundedFramesExactly) {
  const auto sine = riff::Sine16(440, GetParam().fromRate, GetParam().frames, 0.5, 2);
  // A partial last frame (two bytes of four) is left out.
  const PcmData source =
      Loaded(riff::RiffWave(riff::FmtChunk(riff::Pcm(2, GetParam().fromRate, 16)) +
                            riff::Chunk("data", riff::Pcm16(sine) + "xy")));
  const Converted converted = ConvertTo(GetParam().toRate, source);
  ASSERT_TRUE(converted.has_value());
  EXPECT_EQ(converted->size(), 2 * GetParam().outFrames);
}

// Output frames are the input frames × toRate / fromRate, rounded to nearest with halves up.
// 123457 × 44100 / 48000 = 113426.49 gives 113426. 4096 / 3 = 1365.33 gives 1365. 1000 × 5.5125 =
// 5512.5 gives 5513, and 120 × 1.8375 = 220.5 gives 221.
INSTANTIATE_TEST_SUITE_P(
    Rates, SampleConversionLengthTest,
    testing::Values(LengthCase{"Empty", 48000, 44100, 0, 0},
                    LengthCase{"OneFrame", 48000, 44100, 1, 1},
                    LengthCase{"Down48To44", 48000, 44100, 123457, 113426},
                    LengthCase{"Down96To32", 96000, 32000, 4096, 1365},
                    LengthCase{"Up8To44HalfRoundsUp", 8000, 44100, 1000, 5513},
                    LengthCase{"Up24To44HalfRoundsUp", 24000, 44100, 120, 221},
                    LengthCase{"SameRate", 44100, 44100, 50001, 50001}),
    [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

TEST(SampleConversionTest, OppositeChannelsCancelInTheMixDown) {
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 1000; ++i) {
    // Left is i*31 and right is its negative, so every frame sums to exactly 0.
    samples.push_back(static_cast<std::int16_t>(i * 31));
    samples.push_back(static_cast<std::int16_t>(-i * 31));
  }
  const Converted converted =
      ConvertTo(32000, Loaded(riff::Wave16(riff::Pcm(2, 48000, 16), samples)));
  ASSERT_TRUE(converted.has_value());
  // 1000 frames × 32000 / 48000 = 666.67, which rounds to 667.
  ASSERT_EQ(converted->size(), 2u * 667);
  for (double value : Samples16(*converted)) EXPECT_EQ(value, 0.0);
}

TEST(SampleConversionTest, OutputIsDeterministic) {
  const PcmData source =
      Loaded(riff::Wave16(riff::Pcm(2, 48000, 16), riff::Sine16(3000, 48000, 30000, 0.7, 2)));
  // Two separate factories on the same source must give the same bytes.
  EXPECT_EQ(Bytes(ConvertTo(44100, source)), Bytes(ConvertTo(44100, source)));
}

// The difference between the converted sine and the exact one, in dB below
// the sine's power, over the middle of the sound.
double SignalToNoise(const std::vector<double>& converted, double frequency, double rate,
                     double amplitude) {
  // Sums over the middle 80% only, so the resampler's start and end transients are not counted.
  // The exact sine is taken at the output rate, and the ratio is expressed in dB.
  double signal = 0;
  double noise = 0;
  for (std::size_t i = converted.size() / 10; i < converted.size() * 9 / 10; ++i) {
    const double exact = amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate);
    signal += exact * exact;
    noise += (converted[i] - exact) * (converted[i] - exact);
  }
  return 10 * std::log10(signal / noise);
}

TEST(SampleConversionQualityTest, SineSurvivesFortyEightToFortyFourKilohertz) {
  // 1 kHz at -3 dBFS, 24-bit source so that its own rounding does not count.
  const double amplitude = std::pow(10.0, -3.0 / 20);
  std::string samples;
  for (int i = 0; i < 48000; ++i) {
    const auto value = static_cast<std::int32_t>(
        std::lround(amplitude * 8388607 * std::sin(2 * std::numbers::pi * 1000 * i / 48000)));
    // The low two bytes of the 24-bit value, then its top byte, make a little-endian 3-byte
    // sample.
    samples += riff::Le16(static_cast<std::uint16_t>(value & 0xFFFF)).substr(0, 2);
    samples += static_cast<char>((value >> 16) & 0xFF);
  }
  const Converted converted = ConvertTo(
      44100, Loaded(riff::RiffWave(riff::FmtChunk(riff::Pcm(1, 48000, 24)) +
                                   riff::Chunk("data", samples))));
  ASSERT_TRUE(converted.has_value());
  const std::vector<double> out = Samples16(*converted);
  ASSERT_EQ(out.size(), 44100u);
  // At least 90 dB between the sine and the conversion's error.
  EXPECT_GE(SignalToNoise(out, 1000, 44100, amplitude), 90.0);
}

// The level of `frequency` in the middle of a sound, in dBFS: one bin of a
// Hann-windowed DFT, scaled so that a full-scale sine reads 0.
double LevelAt(const std::vector<double>& sound, double frequency, double rate) {
  // The window covers the middle 80%. The phase uses the absolute index, and 2|X| / Σw gives the
  // sine's amplitude, so full scale reads 0 dB. The floor of 1e-12 keeps log10 away from zero,
  // giving at most -240 dB.
  const std::size_t begin = sound.size() / 10;
  const std::size_t end = sound.size() * 9 / 10;
  double re = 0;
  double im = 0;
  double windowSum = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i - begin) / (end - begin));
    const double phase = 2 * std::numbers::pi * frequency * i / rate;
    windowSum += window;
    re += window * sound[i] * std::cos(phase);
    im += window * sound[i] * std::sin(phase);
  }
  return 20 * std::log10(std::max(2 * std::hypot(re, im) / windowSum, 1e-12));
}

// A tone of `frequency` at -1 dBFS, 44.1 kHz converted to 32 kHz.
std::vector<double> ToneAt32k(double frequency) {
  // One second of the tone.
  const auto tone = riff::Sine16(frequency, 44100, 44100, std::pow(10.0, -1.0 / 20));
  const Converted converted = ConvertTo(32000, Loaded(riff::Wave16(riff::Pcm(1, 44100, 16), tone)));
  return converted ? Samples16(*converted) : std::vector<double>{};
}

// 20 kHz lies above the 16 kHz Nyquist frequency of 32 kHz.
TEST(SampleConversionQualityTest, ToneAboveTheNewNyquistLeavesNoAlias) {
  // 20 kHz would fold to 32 - 20 = 12 kHz if the resampler let it through.
  EXPECT_LE(LevelAt(ToneAt32k(20000), 12000, 32000), -90.0);
  // The same measure sees a tone that passes.
  EXPECT_NEAR(LevelAt(ToneAt32k(12000), 12000, 32000), -1.0, 0.1);
}

// ----- Start, limit and shaper -----

// 2 s of 48 kHz stereo noise: every source frame shows in the output.
std::vector<std::uint8_t> NoiseBytes() {
  // 96000 frames of 4 bytes, which is 2 s at 48 kHz.
  std::vector<std::uint8_t> bytes(96000 * 4);
  // A fixed linear congruential generator seeded with 1 and using the top byte of each state, so
  // the noise is the same on every run.
  std::uint32_t state = 1;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

// The whole sound is held from byte 0, with no silence.
PcmData Noise() {
  return {.format = riff::PcmOf(riff::Pcm(2, 48000, 16)),
          .samples = NoiseBytes(),
          .heldFrom = 0,
          .fullSampleBytes = 96000 * 4,
          .silentFrom = std::nullopt};
}

TEST(SampleConversionTest, TheLimitCutsTheWholeOutputAtWholeFrames) {
  const Converted whole = ConvertTo(44100, Noise());
  ASSERT_TRUE(whole.has_value());
  // 44101 bytes round up to 22051 frames.
  const Converted cut = ConvertTo(44100, Noise(), 44101);
  ASSERT_TRUE(cut.has_value());
  ASSERT_EQ(cut->size(), 44102u);
  EXPECT_TRUE(std::equal(cut->begin(), cut->end(), whole->begin()));
}

// Three ways of starting at frame 12345 must agree: a source whose first frames are cut away; the
// same bytes marked as held from that frame within the full length; and the whole noise with
// startFrame set.
TEST(SampleConversionTest, TheStartFrameBeginsTheOutputAsIfTheSourceBeganThere) {
  constexpr std::size_t kStart = 12345;
  PcmData later = Noise();
  later.samples.erase(later.samples.begin(), later.samples.begin() + kStart * 4);
  later.fullSampleBytes -= kStart * 4;
  // Held from the start frame on, as a load with bounds holds it.
  PcmData held = later;
  held.heldFrom = kStart * 4;
  held.fullSampleBytes = Noise().fullSampleBytes;
  const std::vector<std::uint8_t> expected = Bytes(ConvertTo(44100, later));
  EXPECT_EQ(Bytes(ConvertTo(44100, held, SIZE_MAX, kStart)), expected);
  EXPECT_EQ(Bytes(ConvertTo(44100, Noise(), SIZE_MAX, kStart)), expected);
}

TEST(SampleConversionTest, TheShaperSeesEveryOutputFrameOnceBeforeRounding) {
  std::size_t next = 0;
  std::size_t total = 0;
  // Checks that the shaper's calls cover the frames in order with no gap or overlap, remembers the
  // total, and silences each chunk.
  const SampleShaper silence = [&](std::span<float> samples, std::size_t firstFrame,
                                   std::size_t totalFrames) {
    EXPECT_EQ(firstFrame, next);
    next += samples.size();
    total = totalFrames;
    std::ranges::fill(samples, 0.0f);
  };
  // A limit of 60000 bytes is 30000 output frames.
  const Converted converted = ConvertTo(44100, Noise(), 60000, 0, silence);
  ASSERT_TRUE(converted.has_value());
  EXPECT_EQ(next, 30000u);
  EXPECT_EQ(total, 30000u);
  // All bytes are 0, so the shaper's floats are what gets encoded; it runs before rounding to 16
  // bits.
  EXPECT_TRUE(std::ranges::all_of(*converted, [](std::uint8_t byte) { return byte == 0; }));
}

// A source of which only the start is loaded: the limit decides how much of
// it the conversion may need, and the resampler says how far it reads ahead.
TEST(SampleConversionTest, TheStartThatTheLimitNeedsIsEnough) {
  os::SoxrResamplerFactory resamplers;
  const std::size_t limit = 44100;  // 0.5 s
  // How many 48 kHz frames are needed to make limit / 2 = 22050 output frames, including what the
  // resampler reads ahead.
  const std::uint64_t needed =
      resamplers.InputFramesNeeded({.inputRate = 48000, .outputRate = 44100}, limit / 2);
  ASSERT_LT(needed, 96000u);
  PcmData start = Noise();
  // Only the needed frames stay loaded, while the length still says 96000 frames.
  start.samples.resize(static_cast<std::size_t>(needed) * 4);
  EXPECT_EQ(Bytes(ConvertTo(44100, start, limit)), Bytes(ConvertTo(44100, Noise(), limit)));
}

TEST(SampleConversionTest, FailsWhenTheLoadedStartEndsBeforeWhatTheLimitNeeds) {
  // Silence in place of the frames not loaded would change the result.
  PcmData start = Noise();
  // 22050 output frames span 24000 source frames at 48 kHz, but only 20000 are loaded.
  start.samples.resize(20000 * 4);
  EXPECT_EQ(TextsOf(ConvertTo(44100, start, 44100)), Texts{kCannotRun});
}

}  // namespace
