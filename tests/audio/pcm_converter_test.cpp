/*
 * Tests PcmConverter over a scripted service that records each call by name and can be told to
 * fail at one, and over os::SoxrFormatConverter. A full conversion calls suggest, open, size,
 * prepare, convert and unprepare, and destroying the converter adds close. Failure cases check
 * which calls ran, how many destination bytes exist, the message box, and whether a second Convert
 * is refused. Other tests check the completed destination format, a source already in the target
 * format, formats that load but cannot be converted, and running out of memory under an
 * address-space limit.
 */
#include "audio/pcm_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/memory_limit.h"
#include "support/riff_builder.h"
#include "support/scripted_format_converter.h"

namespace {

using Texts = std::vector<std::u16string>;
using Calls = std::vector<std::string>;

// Failures at suggest or open give kCannotStart; failures from size onward give kCannotRun.
constexpr char16_t kCannotStart[] = u"変換が開始できません";
constexpr char16_t kCannotRun[] = u"変換が実行できません";

// The ASSERT returns only from this helper, so a failed load leaves pcm untouched and the test
// goes on, marked failed.
void Load(PcmData& pcm, const std::string& image) {
  std::istringstream stream(image);
  std::expected<PcmData, ConversionFailure> loaded = LoadPcmData(stream, {}, u"in.wav");
  ASSERT_TRUE(loaded.has_value());
  pcm = std::move(*loaded);
}

// A success yields an empty list, so comparing with Texts{...} checks both that the call failed
// and with which texts.
Texts TextsOf(const std::expected<void, ConversionFailure>& converted) {
  Texts texts;
  if (!converted) {
    for (const os::BoxMessage& box : converted.error().boxes) texts.push_back(box.text);
  }
  return texts;
}

// The destination as the conversion routines set it up: 16-bit mono at
// `rate`, the rest of the record left as the source's.
void RequestMono16(const PcmData& source, PcmData& destination, std::uint32_t rate) {
  // Starting from the source format keeps formatTag and the other fields. avgBytesPerSec and
  // blockAlign stay as the source's until the converter completes them.
  os::WaveFormat target = source.format;
  target.channels = 1;
  target.samplesPerSec = rate;
  target.bitsPerSample = 16;
  destination.format = target;
}

// One second of a stereo 48 kHz sine.
std::string StereoSecond() {
  return riff::Wave16(riff::Pcm(2, 48000, 16), riff::Sine16(1000, 48000, 48000, 0.5, 2));
}

struct FailureCase {
  const char* name;
  std::string failAt;
  std::u16string message;
  Calls calls;                   // of the failing call
  std::size_t destinationBytes;  // afterwards
  bool mayTryAgain;              // a second Convert is not refused
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class PcmConverterFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(PcmConverterFailureTest, GivesTheStepsMessageAndStops) {
  ScriptedFormatConverter service;
  service.failAt = GetParam().failAt;
  PcmData source;
  Load(source, StereoSecond());
  PcmData destination;
  RequestMono16(source, destination, 44100);
  {
    PcmConverter converter(service);
    const std::expected<void, ConversionFailure> converted =
        converter.Convert(source, destination, u"in.wav");
    EXPECT_EQ(service.calls, GetParam().calls);
    EXPECT_EQ(destination.samples.size(), GetParam().destinationBytes);
    EXPECT_EQ(TextsOf(converted), Texts{GetParam().message});
    ASSERT_FALSE(converted.has_value());
    EXPECT_EQ(converted.error().boxes.at(0).caption, u"ERROR");
    EXPECT_EQ(converted.error().boxes.at(0).detail.subject, u"in.wav");

    // With the service no longer failing, the second result depends only on the converter's state.
    // After suggest or open failed it may try again; from size on it reports that it is already
    // initialized.
    service.failAt.clear();
    const std::expected<void, ConversionFailure> again =
        converter.Convert(source, destination, u"in.wav");
    EXPECT_EQ(again.has_value(), GetParam().mayTryAgain);
    if (!GetParam().mayTryAgain) {
      EXPECT_EQ(TextsOf(again), Texts{u"既に初期化済みです"});
    }
  }
  // Whichever call opened the stream, the converter's end closes it, once.
  EXPECT_EQ(service.calls.back(), "close");
  EXPECT_EQ(std::ranges::count(service.calls, "close"), 1);
}

// The 88200 bytes come from one second at 44.1 kHz mono 16-bit (44100 × 2), so the destination is
// sized before prepare runs. A convert failure still calls unprepare.
INSTANTIATE_TEST_SUITE_P(
    Steps, PcmConverterFailureTest,
    testing::Values(
        FailureCase{"Suggest", "suggest", kCannotStart, {"suggest"}, 0, true},
        FailureCase{"Open", "open", kCannotStart, {"suggest", "open"}, 0, true},
        FailureCase{"Size", "size", kCannotRun, {"suggest", "open", "size"}, 0, false},
        FailureCase{"Prepare", "prepare", kCannotRun, {"suggest", "open", "size", "prepare"},
                    88200, false},
        FailureCase{"Convert", "convert", kCannotRun,
                    {"suggest", "open", "size", "prepare", "convert", "unprepare"}, 88200, false}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(PcmConverterTest, RunsEveryStepInOrderAndCompletesTheFormat) {
  ScriptedFormatConverter service;
  PcmData source;
  // 60 s of 48 kHz stereo: the 44.1 kHz mono result is 5292000 bytes.
  Load(source, riff::Wave16(riff::Pcm(2, 48000, 16), riff::Sine16(1000, 48000, 48000 * 60, 0.5, 2)));
  PcmData destination;
  RequestMono16(source, destination, 44100);
  {
    PcmConverter converter(service);
    ASSERT_TRUE(converter.Convert(source, destination, u"in.wav").has_value());
    EXPECT_EQ(TextsOf(converter.Convert(source, destination, u"in.wav")),
              Texts{u"既に初期化済みです"});
  }
  EXPECT_EQ(service.calls,
            (Calls{"suggest", "open", "size", "prepare", "convert", "unprepare", "close"}));
  EXPECT_EQ(destination.samples.size(), 5292000u);
  // avgBytesPerSec is completed as 44100 × 2 = 88200, and blockAlign as one channel of 2 bytes.
  const os::WaveFormat expected{.formatTag = 1, .channels = 1, .samplesPerSec = 44100,
                                      .avgBytesPerSec = 88200, .blockAlign = 2,
                                      .bitsPerSample = 16, .extraSize = 18};
  EXPECT_EQ(destination.format, expected);
}

TEST(PcmConverterTest, SourceAlreadyInTheTargetFormatStillGoesThroughTheService) {
  ScriptedFormatConverter service;
  const auto samples = riff::Sine16(440, 44100, 1000, 0.8);
  PcmData source;
  Load(source, riff::Wave16(riff::Pcm(1, 44100, 16), samples));
  PcmData destination;
  RequestMono16(source, destination, 44100);
  PcmConverter converter(service);
  ASSERT_TRUE(converter.Convert(source, destination, u"in.wav").has_value());
  // Every step runs even though no change is needed. No close appears because the converter is
  // still alive when the calls are checked.
  EXPECT_EQ(service.calls, (Calls{"suggest", "open", "size", "prepare", "convert", "unprepare"}));
  const std::string expected = riff::Pcm16(samples);
  EXPECT_EQ(std::string(destination.samples.begin(), destination.samples.end()), expected);
}

struct RefusedSourceCase {
  const char* name;
  os::WaveFormat format;
};

void PrintTo(const RefusedSourceCase& c, std::ostream* out) { *out << c.name; }

class PcmConverterRefusalTest : public testing::TestWithParam<RefusedSourceCase> {};

// The real service refuses each of these formats at the start, and the destination stays empty.
TEST_P(PcmConverterRefusalTest, FormatsTheLoadAcceptsButNobodyCanConvert) {
  os::SoxrFormatConverter service;
  PcmData source;
  Load(source, riff::RiffWave(riff::FmtChunk(GetParam().format) + riff::Chunk("data", std::string(64, 'x'))));
  PcmData destination;
  RequestMono16(source, destination, 32000);
  PcmConverter converter(service);
  EXPECT_EQ(TextsOf(converter.Convert(source, destination, u"in.wav")), Texts{kCannotStart});
  EXPECT_TRUE(destination.samples.empty());
}

// Leaves avgBytesPerSec at 0 and adds no extra bytes, so each case differs only in channels, rate,
// bits and blockAlign.
os::WaveFormat Odd(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                         std::uint16_t blockAlign) {
  return {.formatTag = 1, .channels = channels, .samplesPerSec = rate, .avgBytesPerSec = 0,
          .blockAlign = blockAlign, .bitsPerSample = bits, .extraSize = 0};
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PcmConverterRefusalTest,
    testing::Values(RefusedSourceCase{"NoChannels", Odd(0, 44100, 16, 0)},
                    RefusedSourceCase{"ZeroRate", Odd(1, 0, 16, 2)},
                    RefusedSourceCase{"TwelveBits", Odd(1, 44100, 12, 2)},
                    RefusedSourceCase{"NoBitsFromA14ByteRecord", Odd(1, 44100, 0, 2)},
                    RefusedSourceCase{"BlockAlignZero", Odd(2, 44100, 16, 0)},
                    RefusedSourceCase{"BlockAlignTooLarge", Odd(1, 44100, 16, 65535)}),
    [](const testing::TestParamInfo<RefusedSourceCase>& info) { return std::string(info.param.name); });

// The death test runs convert in a child process, so the address-space limit affects only the
// child. Exit code 2 or 3 marks a failed setup, 1 a wrong message, and 0 the out-of-memory
// message.
TEST(PcmConverterDeathTest, RunningOutOfMemoryForTheResultIsAMessage) {
  const auto convert = [] {
    os::SoxrFormatConverter service;
    // 100000 frames at 1 Hz become 8.8 GB at 44.1 kHz.
    std::istringstream stream(riff::RiffWave(riff::FmtChunk(riff::Pcm(1, 1, 16)) +
                                             riff::Chunk("data", std::string(200000, '\0'))));
    std::expected<PcmData, ConversionFailure> source = LoadPcmData(stream, {}, u"in.wav");
    if (!source) std::_Exit(2);
    PcmData destination;
    RequestMono16(*source, destination, 44100);
    PcmConverter converter(service);
    // The limit is set after the load, so only the conversion runs under 256 MiB (256 << 20).
    if (!LimitAddressSpace(256ull << 20)) std::_Exit(3);
    std::_Exit(TextsOf(converter.Convert(*source, destination, u"in.wav")) ==
                       Texts{u"メモリが不足しています"}
                   ? 0
                   : 1);
  };
  // The empty pattern accepts any output on stderr; only the exit code decides.
  EXPECT_EXIT(convert(), testing::ExitedWithCode(0), "");
}

}  // namespace
