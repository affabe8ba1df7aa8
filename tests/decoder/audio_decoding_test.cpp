#include "decoder/audio_decoding.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "os/sound/media_reader_ffmpeg.h"
#include "support/memory_limit.h"
#include "support/scripted_media_reader.h"

namespace {

constexpr os::MediaError kSomeFailure = static_cast<os::MediaError>(0x80004005u);

std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

std::vector<std::uint8_t> Joined(const std::vector<std::vector<std::uint8_t>>& parts) {
  std::vector<std::uint8_t> joined;
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

struct Decoded {
  std::expected<DecodedAudio, os::MediaError> audio;
  std::string trace;
};

// Decodes all of `reader`, or the range that `range` gives.
Decoded Decode(ScriptedMediaReader& reader, HeldRange range = {}) {
  std::string trace;
  const progress::Reporter reporter{
      .traceLine = [&](std::string_view line) { (trace += line) += '\n'; }};
  auto audio = DecodeAudio(reader, [&](const os::PcmLayout&) { return range; }, reporter);
  return {std::move(audio), std::move(trace)};
}

TEST(DecodeAudioTest, HoldsTheFramesInTheOrderRead) {
  const auto a = Bytes(8, 1);
  const auto b = Bytes(12, 50);
  const auto c = Bytes(4, 200);
  ScriptedMediaReader reader;
  reader.opened = os::PcmLayout{.sampleRate = 22050, .channels = 1};
  reader.reads = {a, b, c, EndOfStream{}};
  std::vector<os::PcmLayout> asked;
  std::string trace;
  const progress::Reporter reporter{
      .traceLine = [&](std::string_view line) { (trace += line) += '\n'; }};
  const auto audio = DecodeAudio(
      reader,
      [&](const os::PcmLayout& layout) {
        asked.push_back(layout);
        return HeldRange{};
      },
      reporter);

  ASSERT_TRUE(audio.has_value());
  EXPECT_EQ(trace, "End of input file.\nWrote 24 bytes of audio data.\n");
  EXPECT_EQ(audio->layout, (os::PcmLayout{.sampleRate = 22050, .channels = 1}));
  EXPECT_EQ(asked, std::vector<os::PcmLayout>{audio->layout});
  EXPECT_EQ(audio->held, Joined({a, b, c}));
  EXPECT_EQ(audio->heldFrom, 0u);
  EXPECT_EQ(audio->bytes, 24u);
  EXPECT_EQ(reader.openCount, 1);
}

struct EndingCase {
  const char* name;
  std::deque<ScriptedRead> reads;
  std::string trace;
  std::vector<std::uint8_t> held;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class ReadEndingTest : public testing::TestWithParam<EndingCase> {};

// The frames read before the end count; those after a change are not read.
TEST_P(ReadEndingTest, KeepsWhatCameBefore) {
  const EndingCase& c = GetParam();
  ScriptedMediaReader reader;
  reader.reads = c.reads;
  const Decoded decoded = Decode(reader);

  ASSERT_TRUE(decoded.audio.has_value());
  EXPECT_EQ(decoded.trace, c.trace);
  EXPECT_EQ(decoded.audio->held, c.held);
  EXPECT_EQ(decoded.audio->bytes, c.held.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadEndingTest,
    testing::Values(
        EndingCase{"LayoutChangeAfterSomeFrames",
                   {Bytes(8, 1), Bytes(4, 1), LayoutChange{}, Bytes(8, 1)},
                   "Type change - not supported by WAVE file format.\n"
                   "Wrote 12 bytes of audio data.\n",
                   Joined({Bytes(8, 1), Bytes(4, 1)})},
        EndingCase{"EndOfStreamAtOnce", {EndOfStream{}},
                   "End of input file.\nWrote 0 bytes of audio data.\n", {}}),
    [](const testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

TEST(DecodeAudioTest, OpeningFailureEndsBeforeAnyRead) {
  ScriptedMediaReader reader;
  reader.opened = std::unexpected(kSomeFailure);
  reader.reads = {Bytes(8, 1)};
  bool asked = false;
  const auto audio = DecodeAudio(
      reader,
      [&](const os::PcmLayout&) {
        asked = true;
        return HeldRange{};
      },
      progress::Reporter{.traceLine = [](std::string_view line) { ADD_FAILURE() << line; }});

  EXPECT_EQ(audio, std::unexpected(kSomeFailure));
  EXPECT_FALSE(asked);
  EXPECT_EQ(reader.readCount, 0);
}

TEST(DecodeAudioTest, ReadFailureInTheMiddleEndsWithItsErrorAndNoWroteLine) {
  ScriptedMediaReader reader;
  reader.reads = {Bytes(8, 1), Bytes(8, 9), ReadFailure{kSomeFailure}, Bytes(8, 1)};
  const Decoded decoded = Decode(reader);

  EXPECT_EQ(decoded.audio, std::unexpected(kSomeFailure));
  EXPECT_EQ(decoded.trace, "");
  EXPECT_EQ(reader.readCount, 3);
}

struct HeldRangeCase {
  const char* name;
  HeldRange range;
  std::vector<std::uint8_t> held;
  std::uint64_t heldFrom;
};

void PrintTo(const HeldRangeCase& c, std::ostream* out) { *out << c.name; }

class HeldRangeTest : public testing::TestWithParam<HeldRangeCase> {};

// Reads of 10, 10 and 4 bytes numbered 0 to 23: only the range is held, all
// of it is counted.
TEST_P(HeldRangeTest, HoldsOnlyTheRange) {
  const HeldRangeCase& c = GetParam();
  ScriptedMediaReader reader;
  reader.reads = {Bytes(10, 0), Bytes(10, 10), Bytes(4, 20), EndOfStream{}};
  const Decoded decoded = Decode(reader, c.range);

  ASSERT_TRUE(decoded.audio.has_value());
  EXPECT_EQ(decoded.audio->held, c.held);
  EXPECT_EQ(decoded.audio->heldFrom, c.heldFrom);
  EXPECT_EQ(decoded.audio->bytes, 24u);
  EXPECT_EQ(decoded.trace, "End of input file.\nWrote 24 bytes of audio data.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldRangeTest,
    testing::Values(HeldRangeCase{"AcrossReads", {.from = 6, .to = 22}, Bytes(16, 6), 6},
                    HeldRangeCase{"WithinOneRead", {.from = 11, .to = 13}, Bytes(2, 11), 11},
                    HeldRangeCase{"OnToTheEnd", {.from = 20}, Bytes(4, 20), 20},
                    HeldRangeCase{"Empty", {.from = 0, .to = 0}, {}, 0},
                    HeldRangeCase{"StartPastTheEnd", {.from = 30, .to = 40}, {}, 24}),
    [](const testing::TestParamInfo<HeldRangeCase>& info) { return info.param.name; });

// A range that ends the decoding: nothing after it is read, nor counted.
TEST(DecodeAudioTest, ARangeThatEndsTheDecodingStopsWithIt) {
  ScriptedMediaReader reader;
  reader.reads = {Bytes(10, 0), Bytes(10, 10), Bytes(4, 20), EndOfStream{}};
  const Decoded decoded = Decode(reader, {.from = 6, .to = 13, .endsTheDecoding = true});

  ASSERT_TRUE(decoded.audio.has_value());
  EXPECT_EQ(decoded.audio->held, Bytes(7, 6));
  EXPECT_EQ(decoded.audio->bytes, 13u);
  EXPECT_EQ(decoded.trace, "Wrote 13 bytes of audio data.\n");
  EXPECT_EQ(reader.readCount, 2);
}

// Where the stream's own count of its frames ends sooner than its reads
// (the encoder's padding of an MP3 read forward), at its end or at a change
// of its layout, the audio ends there; a count past the reads changes
// nothing.  Stereo: 4 bytes a frame.
TEST(DecodeAudioTest, TheStreamsOwnCountEndsTheAudio) {
  struct Case {
    const char* name;
    ScriptedRead last;
    std::optional<std::uint64_t> frames;
    std::uint64_t bytes;
    std::vector<std::uint8_t> held;  // of bytes 4 to 14
  } cases[] = {
      {"AtTheEnd", EndOfStream{}, 3, 12, Bytes(8, 4)},
      {"AtALayoutChange", LayoutChange{}, 3, 12, Bytes(8, 4)},
      {"BeforeTheRange", EndOfStream{}, 1, 4, {}},
      {"PastTheReads", EndOfStream{}, 100, 24, Bytes(10, 4)},
      {"NotCounted", EndOfStream{}, std::nullopt, 24, Bytes(10, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedMediaReader reader;
    reader.reads = {Bytes(12, 0), Bytes(12, 12), c.last};
    int asked = 0;
    const auto audio = DecodeAudio(
        reader, [](const os::PcmLayout&) { return HeldRange{.from = 4, .to = 14}; },
        {.traceLine = [](std::string_view) {}},
        [&] {
          ++asked;
          return c.frames;
        });
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(audio->bytes, c.bytes);
    EXPECT_EQ(audio->held, c.held);
    EXPECT_EQ(audio->heldFrom, std::min<std::uint64_t>(4, c.bytes));
  }
}

struct AllowanceCase {
  const char* name;
  os::PcmLayout layout;
  std::uint64_t expected;
};

void PrintTo(const AllowanceCase& c, std::ostream* out) { *out << c.name; }

class AudioAllowanceTest : public testing::TestWithParam<AllowanceCase> {};

TEST_P(AudioAllowanceTest, IsOneHourOfFrames) {
  const AllowanceCase& c = GetParam();
  EXPECT_EQ(AudioAllowance(c.layout), c.expected);
}

// One hour at more than 596,523 bytes a second passes a signed 32-bit value
// and at more than 1,193,046 an unsigned one: neither may cut it short or
// stretch it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioAllowanceTest,
    testing::Values(
        AllowanceCase{"CdStereo", {.sampleRate = 44100, .channels = 2}, 635040000},
        AllowanceCase{"Mono8k", {.sampleRate = 8000, .channels = 1}, 57600000},
        AllowanceCase{"PastSigned32Bits", {.sampleRate = 149131, .channels = 2}, 2147486400},
        AllowanceCase{"EightChannels96k", {.sampleRate = 96000, .channels = 8}, 5529600000},
        AllowanceCase{"LargestLayout", {.sampleRate = UINT32_MAX, .channels = UINT16_MAX},
                      2026588908080340000},
        AllowanceCase{"NoRateTakesNothing", {.sampleRate = 0, .channels = 2}, 0}),
    [](const testing::TestParamInfo<AllowanceCase>& info) { return info.param.name; });

TEST(DecodeAudioTest, InputLongerThanTheAllowanceIsCutToIt) {
  // One hour of 1 Hz mono is 7200 bytes: the eighth read of 1000 bytes is
  // cut to 200 and the reader, which never ends, is read no further.
  ScriptedMediaReader reader;
  reader.opened = os::PcmLayout{.sampleRate = 1, .channels = 1};
  reader.repeatedFrames = Bytes(1000, 0);
  const Decoded decoded = Decode(reader);

  ASSERT_TRUE(decoded.audio.has_value());
  EXPECT_EQ(decoded.trace, "Wrote 7200 bytes of audio data.\n");
  EXPECT_EQ(decoded.audio->bytes, 7200u);
  EXPECT_EQ(decoded.audio->held.size(), 7200u);
  EXPECT_EQ(reader.readCount, 8);
}

struct LateStartCase {
  const char* name;
  os::PcmLayout layout;
  std::uint64_t heldFrom;  // the held range's start
  std::uint64_t decoded;   // the bytes decoded
};

void PrintTo(const LateStartCase& c, std::ostream* out) { *out << c.name; }

class AllowanceStartTest : public testing::TestWithParam<LateStartCase> {};

// A late excerpt gets the hour after its start: the allowance counts from the
// start of the held range, past 32 bits too, and a high byte rate gets one
// hour, not what a 32-bit count would make of it.
TEST_P(AllowanceStartTest, DecodesOneHourFromTheRangeStart) {
  const LateStartCase& c = GetParam();
  ScriptedMediaReader reader;
  reader.opened = c.layout;
  reader.repeatedFrames = std::vector<std::uint8_t>(4 << 20, 0x5A);
  const Decoded decoded = Decode(reader, {.from = c.heldFrom, .to = c.heldFrom + 100});

  ASSERT_TRUE(decoded.audio.has_value());
  EXPECT_EQ(decoded.trace, "Wrote " + std::to_string(c.decoded) + " bytes of audio data.\n");
  EXPECT_EQ(decoded.audio->bytes, c.decoded);
  EXPECT_EQ(decoded.audio->held, std::vector<std::uint8_t>(100, 0x5A));
  EXPECT_EQ(decoded.audio->heldFrom, c.heldFrom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AllowanceStartTest,
    testing::Values(
        LateStartCase{"FromTheStart", {.sampleRate = 1, .channels = 1}, 0, 7200},
        LateStartCase{"ExcerptLater", {.sampleRate = 1, .channels = 1}, 7000, 14200},
        LateStartCase{"PastThirtyTwoBits", {.sampleRate = 1, .channels = 1},
                      std::uint64_t{5} << 30, (std::uint64_t{5} << 30) + 7200},
        LateStartCase{"HighByteRate", {.sampleRate = 149131, .channels = 2}, 0, 2147486400}),
    [](const testing::TestParamInfo<LateStartCase>& info) { return info.param.name; });

// Real streams, made by other encoders, decoded to their end: the trace
// lines, in their order.  Decoders that give nothing for their first packets
// (AAC's priming, Vorbis's first block) add no line; where the rate and
// channels change, in an MP3 or in chained Ogg streams, the audio ends
// before the change.
TEST(DecodeAudioFileTest, TraceLinesOfRealStreams) {
  const std::string typeChange = "Type change - not supported by WAVE file format.\n";
  const std::string endOfInput = "End of input file.\n";
  struct Case {
    const char* name;
    const char* path;  // in the test data
    std::string ending;
    std::uint64_t minFrames;
    std::uint64_t maxFrames;
  } cases[] = {
      {"Mp3", "mp3/cbr_44k_stereo.mp3", endOfInput, 88200, 88200},
      {"Flac", "mp3_pieces/flac_named.mp3", endOfInput, 44100, 44100},
      {"Aac", "mp3_pieces/aac_named.mp3", endOfInput, 44100, 44100 + 2048},
      {"Vorbis", "mp3_pieces/ogg_named.mp3", endOfInput, 43000, 44100},
      {"Mp3RateChange", "mp3/type_change.mp3", typeChange, 44100, 44100 + 2304},
      {"ChainedOgg", "mp3_pieces/chained_ogg_named.mp3", typeChange, 43000, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os::MediaReaderOpening reader =
        os::OpenFfmpegMediaReader(std::string(SONVEXA_TEST_DATA_DIR) + "/" + c.path);
    ASSERT_TRUE(reader.has_value());
    std::string trace;
    const auto audio = DecodeAudio(
        **reader, [](const os::PcmLayout&) { return HeldRange{}; },
        {.traceLine = [&](std::string_view line) { (trace += line) += '\n'; }});
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(trace,
              c.ending + "Wrote " + std::to_string(audio->bytes) + " bytes of audio data.\n");
    EXPECT_EQ(audio->layout, (os::PcmLayout{.sampleRate = 44100, .channels = 2}));
    EXPECT_EQ(audio->held.size(), audio->bytes);
    EXPECT_GE(audio->bytes, c.minFrames * 4);
    EXPECT_LE(audio->bytes, c.maxFrames * 4);
  }
}

// Held bytes that find no memory fail the decoding as the reader's own
// failures do, without a "Wrote" line.
TEST(DecodeAudioDeathTest, MemoryExhaustionFailsTheDecoding) {
  const auto decode = [] {
    ScriptedMediaReader reader;
    reader.repeatedFrames = std::vector<std::uint8_t>(1 << 20, 1);
    if (!LimitAddressSpace(256ull << 20)) std::_Exit(3);
    const Decoded decoded = Decode(reader, {.from = 0, .to = 1ull << 30});
    std::_Exit(decoded.audio == std::unexpected(-ENOMEM) && decoded.trace.empty() ? 0 : 1);
  };
  EXPECT_EXIT(decode(), testing::ExitedWithCode(0), "");
}

}  // namespace
