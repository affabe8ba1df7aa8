/*
 * Tests the step that decodes through a reader into a WAVE image held in memory. The decoder makes
 * five configuration calls on the reader, writes a header of the format record plus 28 bytes, then
 * appends samples until the end of the stream, a type change, a read failure or the one-hour
 * allowance stops it. After that it patches the RIFF and data size fields. Trace lines go to
 * standard output, which the tests capture and compare, and a scripted reader supplies statuses,
 * flags and samples and records the calls made on it.
 */
#include "mp3/media_foundation.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>
#include <string>
#include <vector>

#include "os/sound/media_reader_pcm_type.h"
#include "support/scripted_media_reader.h"
#include "support/wave_image.h"

namespace {

// Trace lines where the program writes them by default: standard output.
const progress::Reporter kTraceOnStandardOutput;

using os::MediaStatus;
using os::kMediaOk;
using os::kReadEndOfStream;
using os::kReadMediaTypeChanged;
using Call = ScriptedMediaReader::Call;

// Any failing status will do here; only its being passed back unchanged is checked.
constexpr MediaStatus kSomeFailure = static_cast<MediaStatus>(0x80004005u);

// Consecutive byte values from first, wrapping past 255, so misplaced or reordered data shows in
// comparisons: Bytes(4, 200) is 200, 201, 202, 203.
std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

ScriptedRead Sample(std::vector<std::uint8_t> bytes, std::uint32_t flags = 0) {
  return ScriptedRead{.status = kMediaOk, .flags = flags, .sample = std::move(bytes)};
}

// A read with no sample, carrying only flags.
ScriptedRead Flags(std::uint32_t flags) {
  ScriptedRead read;
  read.flags = flags;
  return read;
}

// A read that fails with this status.
ScriptedRead Failure(MediaStatus status) {
  ScriptedRead read;
  read.status = status;
  return read;
}

// A reader of 16-bit stereo at 44100 Hz (18-byte record) with these reads.
std::unique_ptr<ScriptedMediaReader> StereoReader(std::deque<ScriptedRead> reads) {
  auto reader = std::make_unique<ScriptedMediaReader>();
  reader->type = std::make_unique<os::PcmMediaType>(44100, 2);
  reader->reads = std::move(reads);
  return reader;
}

// The record is patterned filler, not a real format record; an empty optional makes reading that
// value of the type fail.
std::unique_ptr<ScriptedMediaType> TypeWith(std::size_t recordSize,
                                            std::optional<std::uint32_t> averageBytesPerSecond,
                                            std::optional<std::uint32_t> blockAlignment) {
  auto type = std::make_unique<ScriptedMediaType>();
  type->record = Bytes(recordSize, 0xA0);
  type->averageBytesPerSecond = averageBytesPerSecond;
  type->blockAlignment = blockAlignment;
  return type;
}

// What one decoding leaves behind: its status, captured trace, the memory file's contents up to
// its length, and its final position.
struct Decoded {
  MediaStatus status = kMediaOk;
  std::string trace;
  std::vector<std::uint8_t> image;
  std::uint64_t position = 0;
};

// The memory file must be opened for writing before decoding, since the decoder writes the image
// into it; standard output is captured because the default reporter traces there.
Decoded Decode(ScriptedMediaReader& reader) {
  CMediaFoundation decoder(kTraceOnStandardOutput);
  decoder.MemoryFile().OpenForWrite();
  Decoded decoded;
  testing::internal::CaptureStdout();
  decoded.status = decoder.DecodeToWave(reader);
  decoded.trace = testing::internal::GetCapturedStdout();
  const CMemoryFile& file = decoder.MemoryFile();
  decoded.image.assign(file.GetBuffer(), file.GetBuffer() + file.GetLength());
  decoded.position = file.GetPosition();
  return decoded;
}

TEST(DecodeToWaveTest, LaysOutTheImageForAnEighteenByteRecord) {
  // Three runs with distinct values, so the test can check that the samples are appended whole and
  // in order.
  const auto a = Bytes(8, 1);
  const auto b = Bytes(12, 50);
  const auto c = Bytes(4, 200);
  auto reader = StereoReader({Sample(a), Sample(b), Sample(c), Flags(kReadEndOfStream)});
  const Decoded decoded = Decode(*reader);

  ASSERT_EQ(decoded.status, kMediaOk);
  EXPECT_EQ(decoded.trace, "End of input file.\nWrote 24 bytes of audio data.\n");
  const std::vector<std::uint8_t>& image = decoded.image;
  // 8 + 12 + 4 = 24 audio bytes; the header is 12 (RIFF, size, WAVE) + 8 (fmt tag and size) + 18
  // (record) + 8 (data tag and size) = 46 bytes, and the RIFF size is the total minus 8, so d +
  // 38.
  const std::uint32_t d = 24;
  ASSERT_EQ(image.size(), d + 46);
  EXPECT_EQ(ReadTag(image, 0), "RIFF");
  EXPECT_EQ(ReadLe32(image, 4), d + 38);
  EXPECT_EQ(ReadTag(image, 8), "WAVE");
  EXPECT_EQ(ReadTag(image, 12), "fmt ");
  EXPECT_EQ(ReadLe32(image, 16), 18u);
  std::vector<std::uint8_t> record;
  // The record in the image must equal the one the real PCM type produces.
  ASSERT_EQ(os::PcmMediaType(44100, 2).GetWaveFormat(record), kMediaOk);
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 20, image.begin() + 38), record);
  EXPECT_EQ(ReadTag(image, 38), "data");
  EXPECT_EQ(ReadLe32(image, 42), d);
  std::vector<std::uint8_t> pcm = a;
  pcm.insert(pcm.end(), b.begin(), b.end());
  pcm.insert(pcm.end(), c.begin(), c.end());
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 46, image.end()), pcm);
  // The header patch leaves the position at 8; the length is H + D.
  EXPECT_EQ(decoded.position, 8u);
  // The five configuration calls happen in this order, and the reader records nothing further for
  // the four reads.
  EXPECT_EQ(reader->calls, (std::vector<Call>{Call::DeselectAll, Call::SelectFirstAudio,
                                              Call::SetPcm, Call::GetType,
                                              Call::SelectFirstAudio}));
}

// A format record size and an amount of audio for one layout check.
struct LayoutCase {
  const char* name;
  std::size_t recordSize;
  std::size_t audioBytes;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class ImageLayoutTest : public testing::TestWithParam<LayoutCase> {};

// The record goes in as it is, whatever its size, and no pad byte follows
// data of odd size.
TEST_P(ImageLayoutTest, HeaderIsRecordPlus28Bytes) {
  const LayoutCase& c = GetParam();
  auto reader = std::make_unique<ScriptedMediaReader>();
  // At 44100 bytes a second the one-hour allowance is far above any amount of audio used here, so
  // nothing is cut.
  auto type = TypeWith(c.recordSize, 44100, 1);
  const std::vector<std::uint8_t> record = type->record;
  reader->type = std::move(type);
  reader->reads = {Sample(Bytes(c.audioBytes, 7))};
  const Decoded decoded = Decode(*reader);

  ASSERT_EQ(decoded.status, kMediaOk);
  // A 16-byte record gives a 44-byte header, a 40-byte record a 68-byte one.
  const std::size_t h = c.recordSize + 28;
  ASSERT_EQ(decoded.image.size(), h + c.audioBytes);
  const WaveImage image = ParseWaveImage(decoded.image);
  ASSERT_TRUE(image.valid);
  EXPECT_EQ(image.formatRecord, record);
  EXPECT_EQ(image.dataSize, c.audioBytes);
  // The RIFF size counts everything after its own field: total length minus 8.
  EXPECT_EQ(image.riffSize, h + c.audioBytes - 8);
  EXPECT_EQ(std::vector<std::uint8_t>(image.pcm.begin(), image.pcm.end()),
            Bytes(c.audioBytes, 7));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageLayoutTest,
    testing::Values(LayoutCase{"PlainRecordOddData", 16, 5},
                    LayoutCase{"ExtensibleRecord", 40, 12},
                    LayoutCase{"NoAudio", 18, 0}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// Inputs to AudioAllowance and the number of audio bytes it must return.
struct AllowanceCase {
  const char* name;
  std::uint32_t averageBytesPerSecond;
  std::uint32_t blockAlignment;
  std::uint32_t headerSize;
  std::uint32_t expected;
};

void PrintTo(const AllowanceCase& c, std::ostream* out) { *out << c.name; }

class AudioAllowanceTest : public testing::TestWithParam<AllowanceCase> {};

TEST_P(AudioAllowanceTest, IsOneHourInWholeBlocks) {
  const AllowanceCase& c = GetParam();
  // The hour is rate x 3600, rounded down to whole blocks, and capped so that header plus audio
  // fits the 32-bit RIFF size.
  EXPECT_EQ(AudioAllowance(c.averageBytesPerSecond, c.blockAlignment, c.headerSize), c.expected);
}

// 176400 x 3600 = 635040000 is already a multiple of 4; 3600 rounds down to 514 x 7 = 3598; a rate
// of 0 gives 0. 596523 x 3600 = 2147482800 still fits a signed 32-bit value. At 596524 the cap is
// 0xFFFFFFFF - 46 = 4294967249, rounded down to 4294967248. A header of 0xFFFFFFF0 leaves 15
// bytes, rounded to 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioAllowanceTest,
    testing::Values(
        AllowanceCase{"CdStereoHour", 176400, 4, 46, 635040000},
        AllowanceCase{"RoundedDownToWholeBlocks", 1, 7, 46, 3598},
        AllowanceCase{"ZeroBlockAlignmentIsNotRounded", 1, 0, 46, 3600},
        AllowanceCase{"UnknownRateTakesNothing", 0, 4, 46, 0},
        AllowanceCase{"LargestHourThatFitsSigned32Bits", 596523, 1, 46, 2147482800},
        // 596524 x 3600 overflows a signed 32-bit value: everything the RIFF
        // size can carry, in whole blocks.
        AllowanceCase{"OverflowTakesAllTheRiffSizeAllows", 596524, 4, 46, 4294967248},
        AllowanceCase{"CappedByTheHeader", 176400, 4, 0xFFFFFFF0u, 12}),
    [](const testing::TestParamInfo<AllowanceCase>& info) { return info.param.name; });

TEST(DecodeToWaveTest, InputLongerThanTheAllowanceIsCutToIt) {
  // One hour at one byte a second is 3600 bytes, 3598 in blocks of 7; the
  // reader never ends, and the fourth sample of 1000 bytes is cut.
  auto reader = std::make_unique<ScriptedMediaReader>();
  // One byte a second in blocks of 7: an allowance of 3598 bytes.
  reader->type = TypeWith(18, 1, 7);
  // The reader returns this sample on every read and never reaches the end of the stream.
  reader->repeatedSample = Bytes(1000, 0);
  const Decoded decoded = Decode(*reader);

  ASSERT_EQ(decoded.status, kMediaOk);
  // No "End of input file." line, since the allowance ends the reading, not the stream.
  EXPECT_EQ(decoded.trace, "Wrote 3598 bytes of audio data.\n");
  EXPECT_EQ(decoded.image.size(), 46u + 3598u);
  EXPECT_EQ(ReadLe32(decoded.image, 42), 3598u);
  // Three full samples give 3000 bytes; the fourth is cut to 598, and no fifth read is made.
  EXPECT_EQ(reader->readCount, 4);
}

struct LeftOutCase {
  const char* name;
  std::uint64_t leftOut;     // audio bytes before the excerpt
  std::uint32_t dataSize;    // the "data" size field
  std::uint32_t riffSize;    // the RIFF size field
};

void PrintTo(const LeftOutCase& c, std::ostream* out) { *out << c.name; }

class LeftOutAllowanceTest : public testing::TestWithParam<LeftOutCase> {};

// A late excerpt gets the hour after its start: the allowance (3598 bytes at
// one byte a second in blocks of 7) counts from the end of the audio left
// out before it, past 32 bits too, where the size fields stop at their
// largest value.
TEST_P(LeftOutAllowanceTest, AllowanceCountsFromTheExcerptStart) {
  const LeftOutCase& c = GetParam();
  auto type = std::make_unique<ScriptedMediaType>();
  // A real 18-byte record is paired with made-up rates, so the allowance is 3598 bytes while the
  // header stays 46 bytes.
  ASSERT_EQ(os::PcmMediaType(44100, 2).GetWaveFormat(type->record), kMediaOk);
  type->averageBytesPerSecond = 1;
  type->blockAlignment = 7;
  auto reader = std::make_unique<ScriptedMediaReader>();
  reader->type = std::move(type);
  // Samples of 1 MiB, so the reading reaches the allowance after only a few reads even when
  // gigabytes are left out.
  reader->repeatedSample = Bytes(1 << 20, 0);

  CMediaFoundation decoder(kTraceOnStandardOutput);
  const std::uint64_t leftOut = c.leftOut;
  // With the two functions returning leftOut + 100 and leftOut, the file's kept length comes out
  // as the 46-byte header plus 100, and the allowance starts counting after leftOut bytes.
  decoder.KeepAudio([=](const os::PcmFormat&) { return leftOut + 100; },
                    [=](const os::PcmFormat&) { return leftOut; });
  decoder.MemoryFile().OpenForWrite();
  testing::internal::CaptureStdout();
  ASSERT_EQ(decoder.DecodeToWave(*reader), kMediaOk);
  // Everything left out is still written, followed by the 3598-byte hour.
  const std::uint64_t audioBytes = c.leftOut + 3598;
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Wrote " + std::to_string(audioBytes) + " bytes of audio data.\n");
  const CMemoryFile& file = decoder.MemoryFile();
  EXPECT_EQ(file.GetLength(), 46 + audioBytes);
  EXPECT_EQ(file.GetKeptLength(), 46u + 100u);
  const std::span<const std::uint8_t> header(file.GetBuffer(), 46);
  EXPECT_EQ(ReadLe32(header, 42), c.dataSize);
  EXPECT_EQ(ReadLe32(header, 4), c.riffSize);
}

// 7000 + 3598 = 10598 for the data size, and the RIFF size adds 38; 5 GiB + 3598 cannot be held in
// 32 bits, so both fields become 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeftOutAllowanceTest,
    testing::Values(LeftOutCase{"NothingLeftOut", 0, 3598, 3598 + 38},
                    LeftOutCase{"ExcerptLater", 7000, 10598, 10598 + 38},
                    LeftOutCase{"PastThirtyTwoBits", std::uint64_t{5} << 30, 0xFFFFFFFFu,
                                0xFFFFFFFFu}),
    [](const testing::TestParamInfo<LeftOutCase>& info) { return info.param.name; });

// Values of the type, either of which may fail to be read, and the data size that results.
struct ValueFailureCase {
  const char* name;
  std::optional<std::uint32_t> averageBytesPerSecond;
  std::optional<std::uint32_t> blockAlignment;
  std::uint32_t expectedAudioBytes;
};

void PrintTo(const ValueFailureCase& c, std::ostream* out) { *out << c.name; }

class UnreadableValueTest : public testing::TestWithParam<ValueFailureCase> {};

// A value of the type that cannot be read counts as 0.
TEST_P(UnreadableValueTest, CountsAsZero) {
  const ValueFailureCase& c = GetParam();
  auto reader = std::make_unique<ScriptedMediaReader>();
  reader->type = TypeWith(18, c.averageBytesPerSecond, c.blockAlignment);
  reader->repeatedSample = Bytes(1000, 0);
  const Decoded decoded = Decode(*reader);
  ASSERT_EQ(decoded.status, kMediaOk);
  EXPECT_EQ(ReadLe32(decoded.image, 42), c.expectedAudioBytes);
}

// An unreadable block alignment of 0 leaves the hour of 3600 bytes unrounded; an unreadable rate
// of 0 gives an allowance of 0, so no audio is written although the reader never ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableValueTest,
    testing::Values(ValueFailureCase{"BlockAlignment", 1, std::nullopt, 3600},
                    ValueFailureCase{"AverageBytesPerSecond", std::nullopt, 4, 0}),
    [](const testing::TestParamInfo<ValueFailureCase>& info) { return info.param.name; });

// The index, in call order, of the configuration call that is made to fail.
struct ConfigurationFailureCase {
  const char* name;
  std::size_t failingCall;
};

void PrintTo(const ConfigurationFailureCase& c, std::ostream* out) { *out << c.name; }

class ConfigurationFailureTest : public testing::TestWithParam<ConfigurationFailureCase> {};

TEST_P(ConfigurationFailureTest, StopsAtTheFailingStepWithItsStatus) {
  const ConfigurationFailureCase& c = GetParam();
  auto reader = StereoReader({Sample(Bytes(8, 1))});
  // Maps a call index to the status that call returns.
  reader->failure = {{c.failingCall, kSomeFailure}};
  const Decoded decoded = Decode(*reader);

  EXPECT_EQ(decoded.status, kSomeFailure);
  EXPECT_EQ(decoded.trace, "");
  // The failing call is made and nothing after it: no read, no trace line, and no header in the
  // memory file.
  EXPECT_EQ(reader->calls.size(), c.failingCall + 1);
  EXPECT_EQ(reader->readCount, 0);
  EXPECT_TRUE(decoded.image.empty());
}

// Indices 0 to 4 follow the order of the configuration calls.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationFailureTest,
    testing::Values(ConfigurationFailureCase{"DeselectAllStreams", 0},
                    ConfigurationFailureCase{"SelectFirstAudioStream", 1},
                    ConfigurationFailureCase{"SetCurrentTypeToPcm", 2},
                    ConfigurationFailureCase{"GetCurrentMediaType", 3},
                    ConfigurationFailureCase{"SelectFirstAudioStreamAgain", 4}),
    [](const testing::TestParamInfo<ConfigurationFailureCase>& info) { return info.param.name; });

TEST(DecodeToWaveTest, FormatRecordFailureEndsBeforeAnyRead) {
  auto reader = std::make_unique<ScriptedMediaReader>();
  auto type = TypeWith(18, 176400, 4);
  // The header cannot be written without the record, so decoding ends before the first read and
  // leaves the memory file empty.
  type->recordStatus = kSomeFailure;
  reader->type = std::move(type);
  reader->reads = {Sample(Bytes(8, 1))};
  const Decoded decoded = Decode(*reader);

  EXPECT_EQ(decoded.status, kSomeFailure);
  EXPECT_EQ(decoded.trace, "");
  EXPECT_EQ(reader->readCount, 0);
  EXPECT_TRUE(decoded.image.empty());
}

TEST(DecodeToWaveTest, ReadFailureInTheMiddleEndsWithItsStatusAndNoWroteLine) {
  auto reader = StereoReader(
      {Sample(Bytes(8, 1)), Sample(Bytes(8, 9)), Failure(kSomeFailure)});
  const Decoded decoded = Decode(*reader);

  EXPECT_EQ(decoded.status, kSomeFailure);
  EXPECT_EQ(decoded.trace, "");
  // The header and both samples stay in the memory file, but no "Wrote" line is traced.
  ASSERT_EQ(decoded.image.size(), 46u + 16u);
  EXPECT_EQ(ReadLe32(decoded.image, 4), 0u);  // the sizes were never patched
  EXPECT_EQ(ReadLe32(decoded.image, 42), 0u);
}

// A series of reads, the trace it must produce and the audio bytes the finished image must hold.
struct EndingCase {
  const char* name;
  std::deque<ScriptedRead> reads;
  std::string trace;
  std::uint32_t audioBytes;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class ReadEndingTest : public testing::TestWithParam<EndingCase> {};

// A sample that comes with either flag is not written; the data read before
// form a complete image.
TEST_P(ReadEndingTest, FinishesACompleteImage) {
  const EndingCase& c = GetParam();
  auto reader = StereoReader(c.reads);
  const Decoded decoded = Decode(*reader);

  ASSERT_EQ(decoded.status, kMediaOk);
  EXPECT_EQ(decoded.trace, c.trace);
  const WaveImage image = ParseWaveImage(decoded.image);
  ASSERT_TRUE(image.valid);
  EXPECT_EQ(image.dataSize, c.audioBytes);
  EXPECT_EQ(image.riffSize, c.audioBytes + 38);
}

// A type change stops the reading: the flagged sample and any read after it are not written. When
// both flags come together, only the type-change line is traced. Each read without a sample traces
// "No sample", and an immediate end of the stream leaves an image that is the header alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadEndingTest,
    testing::Values(
        EndingCase{"TypeChangeAfterSomeSamples",
                   {Sample(Bytes(8, 1)), Sample(Bytes(4, 1)),
                    Sample(Bytes(100, 0), kReadMediaTypeChanged), Sample(Bytes(8, 1))},
                   "Type change - not supported by WAVE file format.\n"
                   "Wrote 12 bytes of audio data.\n",
                   12},
        EndingCase{"TypeChangeBeforeEndOfStream",
                   {Sample(Bytes(8, 1)), Flags(kReadMediaTypeChanged | kReadEndOfStream)},
                   "Type change - not supported by WAVE file format.\n"
                   "Wrote 8 bytes of audio data.\n",
                   8},
        EndingCase{"SampleWithEndOfStreamIsDropped",
                   {Sample(Bytes(8, 1)), Sample(Bytes(8, 1), kReadEndOfStream)},
                   "End of input file.\nWrote 8 bytes of audio data.\n", 8},
        EndingCase{"EmptyReadsAreSkipped",
                   {Flags(0), Sample(Bytes(8, 1)), Flags(0), Flags(0), Sample(Bytes(4, 1)),
                    Flags(kReadEndOfStream)},
                   "No sample\nNo sample\nNo sample\nEnd of input file.\n"
                   "Wrote 12 bytes of audio data.\n",
                   12},
        EndingCase{"EndOfStreamAtOnce", {Flags(kReadEndOfStream)},
                   "End of input file.\nWrote 0 bytes of audio data.\n", 0}),
    [](const testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

// A memory file that cannot grow fails the step that writes to it.
TEST(DecodeToWaveTest, MemoryExhaustionFailsTheWritingStep) {
  // The failed growth is reported as a negative errno value.
  constexpr MediaStatus kOutOfMemory = -ENOMEM;
  CMediaFoundation decoder(kTraceOnStandardOutput);
  // With the position at 2^62, a write would need the file to grow beyond what can be allocated,
  // so the next write fails.
  decoder.MemoryFile().Seek(std::uint64_t{1} << 62);
  // The 99 shows that the header size is set to 0 on failure rather than left as it was.
  std::uint32_t headerSize = 99;
  EXPECT_EQ(decoder.PutWaveHeader(os::PcmMediaType(44100, 2), headerSize), kOutOfMemory);
  EXPECT_EQ(headerSize, 0u);

  auto reader = StereoReader({Sample(Bytes(8, 1))});
  // The audio byte count is likewise reset to 0 on failure, nothing is traced, and the file's
  // length stays 0.
  std::uint64_t audioBytes = 99;
  testing::internal::CaptureStdout();
  EXPECT_EQ(decoder.PutAudioData(*reader, 1000, audioBytes), kOutOfMemory);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(decoder.MemoryFile().GetLength(), 0u);
}

}  // namespace
