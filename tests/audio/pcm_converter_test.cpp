#include "audio/pcm_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/memory_limit.h"
#include "support/riff_builder.h"
#include "support/scripted_format_converter.h"
#include "support/scripted_message_boxes.h"

namespace {

using Texts = std::vector<std::u16string>;
using Calls = std::vector<std::string>;

constexpr char16_t kCannotStart[] = u"変換が開始できません";
constexpr char16_t kCannotRun[] = u"変換が実行できません";

void Load(PcmData& pcm, const std::string& image) {
  std::istringstream stream(image);
  ASSERT_TRUE(pcm.Load(stream));
}

// The destination as the conversion routines set it up: 16-bit mono at
// `rate`, the rest of the record left as the source's.
void RequestMono16(const PcmData& source, PcmData& destination, std::uint32_t rate) {
  os::WaveFormat target = source.Format();
  target.channels = 1;
  target.samplesPerSec = rate;
  target.bitsPerSample = 16;
  destination.SetFormat(target);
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

TEST_P(PcmConverterFailureTest, ShowsTheStepsMessageAndStops) {
  ScriptedMessageBoxes boxes;
  ScriptedFormatConverter service;
  service.failAt = GetParam().failAt;
  PcmData source;
  Load(source, StereoSecond());
  PcmData destination;
  RequestMono16(source, destination, 44100);
  {
    PcmConverter converter;
    EXPECT_FALSE(converter.Convert(source, destination));
    EXPECT_EQ(service.calls, GetParam().calls);
    EXPECT_FALSE(destination.IsLoaded());
    EXPECT_EQ(destination.Samples().size(), GetParam().destinationBytes);
    EXPECT_EQ(boxes.Texts(), Texts{GetParam().message});
    EXPECT_EQ(boxes.shown.at(0).caption, u"ERROR");
    EXPECT_EQ(boxes.shown.at(0).owner, nullptr);

    boxes.shown.clear();
    service.failAt.clear();
    EXPECT_EQ(converter.Convert(source, destination), GetParam().mayTryAgain);
    if (!GetParam().mayTryAgain) {
      EXPECT_EQ(boxes.Texts(), Texts{u"既に初期化済みです"});
    }
  }
  // Whichever call opened the stream, the converter's end closes it, once.
  EXPECT_EQ(service.calls.back(), "close");
  EXPECT_EQ(std::ranges::count(service.calls, "close"), 1);
}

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
  ScriptedMessageBoxes boxes;
  ScriptedFormatConverter service;
  PcmData source;
  // 60 s of 48 kHz stereo: the 44.1 kHz mono result is 5292000 bytes.
  Load(source, riff::Wave16(riff::Pcm(2, 48000, 16), riff::Sine16(1000, 48000, 48000 * 60, 0.5, 2)));
  PcmData destination;
  RequestMono16(source, destination, 44100);
  {
    PcmConverter converter;
    ASSERT_TRUE(converter.Convert(source, destination));
    EXPECT_FALSE(converter.Convert(source, destination));
    EXPECT_EQ(boxes.Texts(), Texts{u"既に初期化済みです"});
  }
  EXPECT_EQ(service.calls,
            (Calls{"suggest", "open", "size", "prepare", "convert", "unprepare", "close"}));
  EXPECT_TRUE(destination.IsLoaded());
  EXPECT_EQ(destination.Samples().size(), 5292000u);
  const os::WaveFormat expected{.formatTag = 1, .channels = 1, .samplesPerSec = 44100,
                                      .avgBytesPerSec = 88200, .blockAlign = 2,
                                      .bitsPerSample = 16, .extraSize = 18};
  EXPECT_EQ(destination.Format(), expected);
}

TEST(PcmConverterTest, SourceAlreadyInTheTargetFormatStillGoesThroughTheService) {
  ScriptedMessageBoxes boxes;
  ScriptedFormatConverter service;
  const auto samples = riff::Sine16(440, 44100, 1000, 0.8);
  PcmData source;
  Load(source, riff::Wave16(riff::Pcm(1, 44100, 16), samples));
  PcmData destination;
  RequestMono16(source, destination, 44100);
  PcmConverter converter;
  ASSERT_TRUE(converter.Convert(source, destination));
  EXPECT_EQ(service.calls, (Calls{"suggest", "open", "size", "prepare", "convert", "unprepare"}));
  const std::string expected = riff::Pcm16(samples);
  EXPECT_EQ(std::string(destination.Samples().begin(), destination.Samples().end()), expected);
}

struct RefusedSourceCase {
  const char* name;
  os::WaveFormat format;
};

void PrintTo(const RefusedSourceCase& c, std::ostream* out) { *out << c.name; }

class PcmConverterRefusalTest : public testing::TestWithParam<RefusedSourceCase> {};

TEST_P(PcmConverterRefusalTest, FormatsTheLoadAcceptsButNobodyCanConvert) {
  ScriptedMessageBoxes boxes;
  PcmData source;
  Load(source, riff::RiffWave(riff::FmtChunk(GetParam().format) + riff::Chunk("data", std::string(64, 'x'))));
  PcmData destination;
  RequestMono16(source, destination, 32000);
  PcmConverter converter;
  EXPECT_FALSE(converter.Convert(source, destination));
  EXPECT_EQ(boxes.Texts(), Texts{kCannotStart});
  EXPECT_TRUE(destination.Samples().empty());
}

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

TEST(PcmConverterDeathTest, RunningOutOfMemoryForTheResultIsAMessage) {
  const auto convert = [] {
    ScriptedMessageBoxes boxes;
    PcmData source;
    // 100000 frames at 1 Hz become 8.8 GB at 44.1 kHz.
    std::istringstream stream(riff::RiffWave(riff::FmtChunk(riff::Pcm(1, 1, 16)) +
                                             riff::Chunk("data", std::string(200000, '\0'))));
    if (!source.Load(stream)) std::_Exit(2);
    PcmData destination;
    RequestMono16(source, destination, 44100);
    PcmConverter converter;
    if (!LimitAddressSpace(256ull << 20)) std::_Exit(3);
    const bool converted = converter.Convert(source, destination);
    std::_Exit(!converted && boxes.Texts() == Texts{u"メモリが不足しています"} ? 0 : 1);
  };
  EXPECT_EXIT(convert(), testing::ExitedWithCode(0), "");
}

}  // namespace
