/*
 * Checks LoadPcmData and SaveRawOutput. The load tests build RIFF images with riff_builder and
 * read them from memory, file or generated streams. On success they check the PcmData byte counts:
 * samples, fullSampleBytes, heldFrom and silentFrom. On refusal they check the text and fields of
 * each box message. SampleBounds lambdas choose a byte window from the parsed format, so each case
 * shows how skip, keep and a cut-short or open-ended "data" chunk combine. GeneratedBuffer stands
 * in for streams of gigabytes. Death tests run the loader and saver in child processes under
 * address-space, file-size or user limits.
 */
#include "audio/pcm_data.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <span>
#include <spanstream>
#include <sstream>
#include <streambuf>
#include <string>

#include "support/memory_limit.h"
#include "support/ordinary_user.h"
#include "support/riff_builder.h"
#include "support/temp_folder.h"

namespace {

// The text that every refused image in the load table is expected to give, compared by value.
constexpr char16_t kUnsupported[] = u"取り扱えないファイル形式です";
// Two channels of 16 bits, so one frame (blockAlign) is 4 bytes; the window and cut-short numbers
// below count in these 4-byte frames.
const riff::Format kStereo16 = riff::Pcm(2, 44100, 16);

using Texts = std::vector<std::u16string>;

// Passed as the subject of every load; each refusal box must carry it back in detail.subject.
const std::u16string kSubject = u"in.wav";

// Keeps only the box texts, in their order, so a refusal compares as one list with one entry per
// box.
Texts TextsOf(const ConversionFailure& failure) {
  Texts texts;
  for (const os::BoxMessage& box : failure.boxes) texts.push_back(box.text);
  return texts;
}

// With the default SampleBounds the whole "data" chunk is held, which is why the load table
// expects samples.size() and fullSampleBytes to be equal.
std::expected<PcmData, ConversionFailure> Load(std::istream& stream,
                                               const SampleBounds& bounds = {}) {
  return LoadPcmData(stream, bounds, kSubject);
}

// Views the held bytes as a std::string so they compare directly with what riff_builder produced.
std::string BytesOf(std::span<const std::uint8_t> held) {
  return std::string(reinterpret_cast<const char*>(held.data()), held.size());
}

// ----- Load -----

struct LoadCase {
  const char* name;
  std::string image;
  bool loads;
  // The expected box texts in order, used only when loads is false.
  Texts messages;
  std::size_t sampleBytes = 0;  // when it loads
};

// Lets gtest print a case by its name instead of dumping the image bytes.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class PcmDataLoadTest : public testing::TestWithParam<LoadCase> {};

// A loaded case must hold exactly sampleBytes and count the same as the sound's full length. A
// refused case must give the listed texts, and every box must have the fixed caption, not be owned
// by the front end, name the subject and give a reason.
TEST_P(PcmDataLoadTest, LoadsOrRefusesWithTheRightMessages) {
  std::istringstream stream(GetParam().image);
  const std::expected<PcmData, ConversionFailure> pcm = Load(stream);
  // ASSERT ends the test on a mismatch, so the lines after it never reach into the wrong
  // alternative of the expected.
  ASSERT_EQ(pcm.has_value(), GetParam().loads);
  if (GetParam().loads) {
    EXPECT_EQ(pcm->samples.size(), GetParam().sampleBytes);
    EXPECT_EQ(pcm->fullSampleBytes, GetParam().sampleBytes);
    return;
  }
  EXPECT_EQ(TextsOf(pcm.error()), GetParam().messages);
  for (const os::BoxMessage& box : pcm.error().boxes) {
    EXPECT_EQ(box.caption, u"ERROR");
    EXPECT_FALSE(box.ownedByFrontEnd);
    EXPECT_EQ(box.detail.subject, kSubject);
    EXPECT_FALSE(box.detail.reason.empty());
  }
}

// Shared by the cases below; kData carries 40 bytes, which is 10 stereo 16-bit frames.
const std::string kFmt = riff::FmtChunk(kStereo16);
const std::string kData = riff::Chunk("data", std::string(40, 'x'));

// Chunk order is free, and other chunks, odd ones included, are skipped. Ids match only in exact
// case. A missing "fmt " gives two boxes (the walk's and the loader's), while most other refusals
// give one. The fmt body is refused at 40 bytes (18 + 22) and at 20 bytes (18 + 2), and a format
// tag of 3 is refused.
INSTANTIATE_TEST_SUITE_P(
    Images, PcmDataLoadTest,
    testing::Values(
        LoadCase{"FmtThenData", riff::RiffWave(kFmt + kData), true, {}, 40},
        LoadCase{"DataBeforeFmt", riff::RiffWave(kData + kFmt), true, {}, 40},
        LoadCase{"OddChunkBeforeData",
                 riff::RiffWave(kFmt + riff::Chunk("LIST", "abcde") + kData), true, {}, 40},
        LoadCase{"OddDataChunk", riff::RiffWave(kFmt + riff::Chunk("data", "abc")), true, {}, 3},
        LoadCase{"EmptyData", riff::RiffWave(kFmt + riff::Chunk("data", "")), true, {}, 0},
        LoadCase{"DataOfWhichNothingIsThere",
                 riff::RiffWave(kFmt + riff::ChunkHeader("data", 1000)), true, {}, 0},
        // A "data" chunk that comes first has a true size, even 0: the
        // "fmt " chunk after it is no audio.
        LoadCase{"EmptyDataBeforeFmt", riff::RiffWave(riff::Chunk("data", "") + kFmt), true, {}, 0},
        LoadCase{"DataOfNoLengthBeforeFmt",
                 riff::RiffWave(riff::ChunkHeader("data", 0xFFFFFFFF) + kFmt + std::string(40, 'x')),
                 false, {kUnsupported, kUnsupported}},
        LoadCase{"EmptyStream", "", false, {kUnsupported}},
        LoadCase{"RiffOnly", "RIFF", false, {kUnsupported}},
        LoadCase{"NotRiff", "RIFX" + riff::RiffWave(kFmt + kData).substr(4), false, {kUnsupported}},
        LoadCase{"NotWave", "RIFF" + riff::Le32(4) + "AVI " + kFmt + kData, false, {kUnsupported}},
        LoadCase{"NoFmt", riff::RiffWave(kData), false, {kUnsupported, kUnsupported}},
        LoadCase{"FmtInOtherCase", riff::RiffWave(riff::Chunk("FMT ", riff::FormatBody(kStereo16)) + kData),
                 false, {kUnsupported, kUnsupported}},
        LoadCase{"Extensible40ByteFmt", riff::RiffWave(riff::Chunk("fmt ", riff::FormatBody(kStereo16, 18) + std::string(22, '\0')) + kData),
                 false, {kUnsupported}},
        LoadCase{"Fmt20Bytes", riff::RiffWave(riff::Chunk("fmt ", riff::FormatBody(kStereo16, 18) + "xy") + kData),
                 false, {kUnsupported}},
        LoadCase{"FloatTag3",
                 riff::RiffWave(riff::FmtChunk({.formatTag = 3, .channels = 1, .samplesPerSec = 44100,
                                                .avgBytesPerSec = 176400, .blockAlign = 4,
                                                .bitsPerSample = 32}) + kData),
                 false, {kUnsupported}},
        LoadCase{"NoData", riff::RiffWave(kFmt), false, {kUnsupported}},
        LoadCase{"DataInOtherCase", riff::RiffWave(kFmt + riff::Chunk("DATA", "ab")), false,
                 {kUnsupported}}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// The walk says what it missed, then the loader says what it lacks.
TEST(PcmDataTest, NoFmtChunkShowsTwoBoxesWithTheirReasons) {
  // The only chunk is "data", so the walk for "fmt " runs off the end.
  std::istringstream stream(riff::RiffWave(kData));
  const std::expected<PcmData, ConversionFailure> pcm = Load(stream);
  ASSERT_FALSE(pcm.has_value());
  ASSERT_EQ(pcm.error().boxes.size(), 2u);
  // The first reason is the chunk walk's own error string, the same one FindRiffChunk gives.
  EXPECT_EQ(pcm.error().boxes[0].detail.reason, "no \"fmt \" chunk before the end of the file");
  EXPECT_EQ(pcm.error().boxes[1].detail.reason, "no \"fmt \" chunk");
  // Neither box fills why; the reasons live in each box's detail.
  EXPECT_TRUE(pcm.error().why.empty());
}

// bodySize is how many bytes of the fmt record are written; bitsPerSample is what the loader
// should then report.
struct FormatSizeCase {
  const char* name;
  std::size_t bodySize;
  std::uint16_t bitsPerSample;
};

void PrintTo(const FormatSizeCase& c, std::ostream* out) { *out << c.name; }

class PcmDataFormatSizeTest : public testing::TestWithParam<FormatSizeCase> {};

// extraSize is set to 7, but the body is cut to bodySize, so no extra bytes follow it; an 18-byte
// body must still load.
TEST_P(PcmDataFormatSizeTest, ReadsTheFormatByBodySize) {
  riff::Format record = kStereo16;
  record.extraSize = 7;
  std::istringstream stream(
      riff::RiffWave(riff::Chunk("fmt ", riff::FormatBody(record, GetParam().bodySize)) + kData));
  const std::expected<PcmData, ConversionFailure> pcm = Load(stream);
  ASSERT_TRUE(pcm.has_value());
  // blockAlign 4 is 2 channels times 2 bytes, and the whole os::PcmFormat is compared at once.
  EXPECT_EQ(pcm->format, (os::PcmFormat{.channels = 2,
                                        .sampleRate = 44100,
                                        .bitsPerSample = GetParam().bitsPerSample,
                                        .blockAlign = 4}));
}

// A 14-byte body ends before the bitsPerSample field, so the loaded format reports 0 bits instead
// of a refusal.
INSTANTIATE_TEST_SUITE_P(Sizes, PcmDataFormatSizeTest,
                         testing::Values(FormatSizeCase{"Body18", 18, 16},
                                         FormatSizeCase{"Body16", 16, 16},
                                         FormatSizeCase{"Body14", 14, 0}),
                         [](const testing::TestParamInfo<FormatSizeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(PcmDataTest, LoadsTheSamplesExactlyFromWhereTheStreamIs) {
  // Four 16-bit values, so the chunk body is 8 bytes.
  const std::string samples = riff::Pcm16({1, -2, 300, -400});
  std::istringstream stream("prefix" + riff::RiffWave(kFmt + riff::Chunk("data", samples)));
  // Six bytes of "prefix" come before the image; the loader must treat the current position, not
  // 0, as the start of the RIFF header.
  stream.seekg(6);
  const std::expected<PcmData, ConversionFailure> pcm = Load(stream);
  ASSERT_TRUE(pcm.has_value());
  EXPECT_EQ(BytesOf(pcm->samples), samples);
}

// A late excerpt holds only its window of the sound (seeking past the
// rest) and counts the rest in the sound's length; an image that already
// lacks the audio before the window says how much.
TEST(PcmDataTest, HoldsOnlyTheWindowBetweenSkipAndKeep) {
  // Ten 16-bit values make 20 sample bytes. Skip 6 and keep 14 select bytes 6 to 14, which are
  // values 3 to 6. heldFrom is 6, and fullSampleBytes stays at the whole 20.
  const std::string samples = riff::Pcm16({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  // keep and skip are called with the parsed format and return byte offsets into the sound; here
  // they ignore the format.
  const SampleBounds bounds{.keep = [](const os::PcmFormat&) { return std::uint64_t{14}; },
                            .skip = [](const os::PcmFormat&) { return std::uint64_t{6}; }};
  std::istringstream whole(riff::RiffWave(kFmt + riff::Chunk("data", samples)));
  const std::expected<PcmData, ConversionFailure> pcm = Load(whole, bounds);
  ASSERT_TRUE(pcm.has_value());
  EXPECT_EQ(BytesOf(pcm->samples), riff::Pcm16({3, 4, 5, 6}));
  EXPECT_EQ(pcm->heldFrom, 6u);
  EXPECT_EQ(pcm->fullSampleBytes, 20u);

  // The image's "data" chunk declares all 20 bytes but holds those from
  // byte 6 to byte 14 only.
  std::string window = riff::RiffWave(kFmt + riff::Chunk("data", samples));
  // The data chunk ends the image. The first erase drops sample bytes 14 to 20. With 14 sample
  // bytes then left, the second erase removes the first 6, leaving bytes 6 to 14 behind an
  // unchanged header.
  window.erase(window.size() - 6);
  window.erase(window.size() - 14, 6);
  std::istringstream stream(window);
  SampleBounds lacking = bounds;
  // leftBefore and leftOut tell the loader that 6 bytes are missing before and 6 after the window,
  // so it reads the window where it now stands.
  lacking.leftBefore = 6;
  lacking.leftOut = 6;
  const std::expected<PcmData, ConversionFailure> held = Load(stream, lacking);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(BytesOf(held->samples), riff::Pcm16({3, 4, 5, 6}));
  EXPECT_EQ(held->heldFrom, 6u);
  EXPECT_EQ(held->fullSampleBytes, 20u);
}

// A "data" chunk that declares more bytes than the stream holds: the sound
// is as long as declared, silent from the frame in which the bytes end on.
// Only the bytes that exist are held (the last frame made whole with
// silence), as far as the bounds ask: declaring gigabytes costs nothing.
struct CutShortCase {
  const char* name;
  riff::Format format;
  std::uint32_t declared;
  std::size_t present;
  std::uint64_t skip;
  std::uint64_t keep;
  std::size_t heldPresent;  // of the held bytes, those from the stream
  std::size_t heldSilent;   // then those of silence, up to a whole frame
  // The byte offset where silence starts, which is the end of the frame in which the present bytes
  // run out.
  std::size_t silentFrom;
};

void PrintTo(const CutShortCase& c, std::ostream* out) { *out << c.name; }

class PcmDataCutShortTest : public testing::TestWithParam<CutShortCase> {};

// The loaded sound must count the declared length. heldFrom is the skip clamped to that length,
// and the held bytes are the present bytes of the window followed by enough silence to finish a
// frame.
TEST_P(PcmDataCutShortTest, IsSilentFromTheCutToTheDeclaredLength) {
  const CutShortCase& c = GetParam();
  std::string present(c.present, '\0');
  // Fills with 1 to 100, never 0 or 0x80, so silence of either width is told apart from real
  // bytes.
  for (std::size_t i = 0; i < present.size(); ++i) present[i] = static_cast<char>(1 + i % 100);
  std::istringstream stream(
      riff::RiffWave(riff::FmtChunk(c.format) + riff::ChunkHeader("data", c.declared) + present));
  const SampleBounds bounds{.keep = [&](const os::PcmFormat&) { return c.keep; },
                            .skip = [&](const os::PcmFormat&) { return c.skip; }};
  const std::expected<PcmData, ConversionFailure> pcm = Load(stream, bounds);
  ASSERT_TRUE(pcm.has_value());
  EXPECT_EQ(pcm->fullSampleBytes, c.declared);
  // Skipping past the declared end clamps heldFrom: a skip of 2000 with 1000 declared gives 1000.
  EXPECT_EQ(pcm->heldFrom, std::min<std::uint64_t>(c.skip, c.declared));
  // 8-bit PCM is unsigned, so its silence is the middle code 0x80; the wider widths are signed and
  // silent at 0.
  const char silence = c.format.bitsPerSample == 8 ? '\x80' : '\0';
  const std::string expected =
      present.substr(std::min<std::size_t>(c.skip, present.size()), c.heldPresent) +
      std::string(c.heldSilent, silence);
  EXPECT_EQ(BytesOf(pcm->samples), expected);
  EXPECT_EQ(pcm->silentFrom, c.silentFrom);
}

// A keep that never ends the window.
constexpr std::uint64_t kAll = UINT64_MAX;

// AllOfIt has 10 bytes present in 4-byte frames, so the third frame has 2 real and 2 silent bytes
// and silence starts at 12. With 8-bit stereo, frames are 2 bytes, so 11 present bytes also pad to
// 12. A keep of 6 holds 6 bytes with no silence, but silentFrom stays 12. Skip 600 with keep 800
// holds nothing. The last case skips 4 of 50 bytes, holding 46 plus 2 silent bytes, with silence
// from 52.
INSTANTIATE_TEST_SUITE_P(
    Bounds, PcmDataCutShortTest,
    testing::Values(
        CutShortCase{"AllOfIt", kStereo16, 1000, 10, 0, kAll, 10, 2, 12},
        CutShortCase{"EightBitSilenceIsTheMiddleValue", riff::Pcm(2, 8000, 8), 100, 11, 0, kAll,
                     11, 1, 12},
        CutShortCase{"CutAtAFrame", kStereo16, 1000, 12, 0, kAll, 12, 0, 12},
        CutShortCase{"KeptPartEndsBeforeTheCut", kStereo16, 1000, 10, 0, 6, 6, 0, 12},
        CutShortCase{"KeptPartEndsAfterTheCut", kStereo16, 1000, 10, 0, 500, 10, 2, 12},
        CutShortCase{"SkippedPastTheCut", kStereo16, 1000, 10, 600, 800, 0, 0, 12},
        CutShortCase{"SkippedPastTheDeclaredEnd", kStereo16, 1000, 10, 2000, kAll, 0, 0, 12},
        // Just under the sizes that writers put in when they do not know.
        CutShortCase{"DeclaringNearly2GiB", kStereo16, 0x7FFDFFFC, 50, 4, kAll, 46, 2, 52}),
    [](const testing::TestParamInfo<CutShortCase>& info) { return std::string(info.param.name); });

// A "data" chunk whose writer did not know its length (data_length.h) runs
// to the end of the stream, whatever it declares: the sound is the bytes
// that are there, with no silence after them, in memory as in a file.
struct StreamedCase {
  const char* name;
  riff::Format format;
  // The declared size that the loader is expected to disregard.
  std::string before;  // chunks between "fmt " and "data"
  std::uint32_t declared;
  std::size_t present;
  std::uint64_t skip;
  std::uint64_t keep;
};

void PrintTo(const StreamedCase& c, std::ostream* out) { *out << c.name; }

class PcmDataStreamedTest : public testing::TestWithParam<StreamedCase> {};

// The same image goes through a file stream and a memory stream. Both must take the present bytes
// as the sound's full length with no silence (silentFrom empty), whatever size was declared, and
// hold the skip-keep window clamped to those bytes.
TEST_P(PcmDataStreamedTest, RunsToTheEndOfTheStream) {
  const StreamedCase& c = GetParam();
  std::string present(c.present, '\0');
  // Values 1 to 251, so no byte is 0 and a shift shows.
  for (std::size_t i = 0; i < present.size(); ++i) present[i] = static_cast<char>(1 + i % 251);
  const std::string image = riff::RiffWave(riff::FmtChunk(c.format) + c.before +
                                           riff::ChunkHeader("data", c.declared) + present);
  // The file and the memory stream hold identical bytes, so any difference in the result comes
  // from the kind of stream.
  TempFolder folder;
  WriteFile(folder.File("in.wav"), image);
  std::ifstream file(folder.File("in.wav"), std::ios::binary);
  std::istringstream memory(image);
  const SampleBounds bounds{.keep = [&](const os::PcmFormat&) { return c.keep; },
                            .skip = [&](const os::PcmFormat&) { return c.skip; }};
  // Each stream is loaded once in turn; SCOPED_TRACE marks which one a failure came from.
  for (std::istream* stream : {static_cast<std::istream*>(&file), static_cast<std::istream*>(&memory)}) {
    SCOPED_TRACE(stream == &file ? "file" : "memory");
    const std::expected<PcmData, ConversionFailure> pcm = Load(*stream, bounds);
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->fullSampleBytes, c.present);
    EXPECT_EQ(pcm->silentFrom, std::nullopt);
    const std::size_t from = std::min<std::size_t>(c.skip, c.present);
    EXPECT_EQ(pcm->heldFrom, from);
    // The window length is keep minus the skip, floored at 0, and substr clamps it to what exists.
    // Skip 3600 with keep 8000 asks for 4400 bytes but gets the last 400. Skip 6000 starts at 4000
    // and gets nothing.
    EXPECT_EQ(BytesOf(pcm->samples), present.substr(from, c.keep - std::min(c.keep, c.skip)));
  }
}

// Frames of 1, 3 and 9 bytes. The streamed cases give 1001, 3001 and 905 present bytes, which are
// not whole frames, yet the full length must equal them exactly.
const riff::Format kMono8 = riff::Pcm(1, 8000, 8);
const riff::Format kMono24 = riff::Pcm(1, 48000, 24);
const riff::Format kThree24 = riff::Pcm(3, 44100, 24);
// What FFmpeg writes between "fmt " and "data".
const std::string kList =
    riff::Chunk("LIST", "INFO" + riff::Chunk("ISFT", std::string("Lavf59.27.100") + '\0'));

// Each declared size is either 0 or a large value, and the loader must take the stream's end
// instead. Compare DeclaringNearly2GiB among the cut-short cases, where 0x7FFDFFFC is taken as
// true and padded with silence.
INSTANTIATE_TEST_SUITE_P(
    Writers, PcmDataStreamedTest,
    testing::Values(
        StreamedCase{"Ffmpeg", kStereo16, kList, 0xFFFFFFFF, 4000, 0, kAll},
        StreamedCase{"ZeroWithOddBytesAfterIt", kMono8, "", 0, 1001, 0, kAll},
        StreamedCase{"SoxWholeFrames", kMono24, riff::Chunk("fact", std::string(4, '\0')), 0x7FFFEFFF, 3001, 0, kAll},
        StreamedCase{"SoxPassingOnFfmpeg", kStereo16, "", 0xFFFFFFFE, 4000, 0, kAll},
        StreamedCase{"Arecord", kThree24, "", 0x80000000, 905, 0, kAll},
        StreamedCase{"GStreamer", kStereo16, "", 0x7FFF0000, 4000, 0, kAll},
        StreamedCase{"WindowInside", kStereo16, kList, 0xFFFFFFFF, 4000, 400, 800},
        StreamedCase{"WindowReachesPastTheEnd", kStereo16, "", 0x7FFFF000, 4000, 3600, 8000},
        StreamedCase{"WindowPastTheEnd", kStereo16, "", 0, 4000, 6000, 8000}),
    [](const testing::TestParamInfo<StreamedCase>& info) { return std::string(info.param.name); });

// A seekable stream of `size` bytes that begins with `head` and continues
// with zeros, made up as it is read: a file far larger than memory.
class GeneratedBuffer final : public std::streambuf {
 public:
  // Only head is stored; the rest of the size_ bytes are zeros produced on demand, so memory use
  // stays at one 64 KiB block.
  GeneratedBuffer(std::string head, std::uint64_t size) : head_(std::move(head)), size_(size) {}

 protected:
  // Throughout, blockStart_ plus the distance from eback to gptr is the absolute read position. A
  // refill starts at that position and copies up to one block of head bytes or zeros, ending at
  // size_.
  int_type underflow() override {
    const std::uint64_t position = blockStart_ + static_cast<std::uint64_t>(gptr() - eback());
    if (position >= size_) return traits_type::eof();
    // The last block is shortened so that reading never passes size_.
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), size_ - position));
    for (std::size_t i = 0; i < count; ++i) {
      block_[i] = position + i < head_.size() ? head_[position + i] : '\0';
    }
    blockStart_ = position;
    setg(block_.data(), block_.data(), block_.data() + count);
    // Returns the first character of the refill without consuming it, as underflow must.
    return traits_type::to_int_type(block_[0]);
  }
  // Turns beg, cur and end into an absolute offset and leaves the checks to seekpos; the openmode
  // is ignored because the buffer only reads.
  pos_type seekoff(off_type offset, std::ios::seekdir way, std::ios::openmode) override {
    const auto here = static_cast<off_type>(blockStart_ + (gptr() - eback()));
    const off_type base = way == std::ios::beg ? 0 : way == std::ios::cur ? here : static_cast<off_type>(size_);
    return seekpos(base + offset, std::ios::in);
  }
  pos_type seekpos(pos_type position, std::ios::openmode) override {
    const auto target = static_cast<off_type>(position);
    // A position before 0 or past size_ fails with pos_type(-1), as a failed seek must report.
    if (target < 0 || static_cast<std::uint64_t>(target) > size_) return pos_type(off_type(-1));
    blockStart_ = static_cast<std::uint64_t>(target);
    // An empty get area makes the next read call underflow, which refills from the new
    // blockStart_.
    setg(block_.data(), block_.data(), block_.data());
    return position;
  }

 private:
  std::string head_;
  std::uint64_t size_;
  std::uint64_t blockStart_ = 0;
  std::array<char, 65536> block_{};
};

TEST(PcmDataTest, GeneratedBufferServesHeadAndZeros) {
  // Ten bytes: "head" followed by six zeros.
  GeneratedBuffer buffer("head", 10);
  std::istream stream(&buffer);
  std::string content(10, 'x');
  stream.read(content.data(), 10);
  EXPECT_EQ(content, std::string("head\0\0\0\0\0\0", 10));
  stream.seekg(0, std::ios::end);
  // Seeking to the end reports size_, which the loader can use to tell how much the stream holds.
  EXPECT_EQ(stream.tellg(), 10);
}

// A size of 2 GiB that the stream holds is a true one: what follows it is
// another chunk.
TEST(PcmDataTest, A2GiBDataChunkThatTheStreamHoldsEndsAtItsDeclaredEnd) {
  // 0x80000000 is the same value the arecord streamed case declares, but here the stream really
  // holds all of it and a "LIST" chunk after it, so the chunk is taken as exactly that long.
  const std::uint32_t declared = 0x80000000;
  const std::string head = riff::RiffWave(kFmt) + riff::ChunkHeader("data", declared);
  // The stream's size is the head, plus 2 GiB of zero samples, plus the 12 bytes of the trailing
  // chunk.
  GeneratedBuffer buffer(head, head.size() + declared + riff::Chunk("LIST", "more").size());
  std::istream stream(&buffer);
  const std::expected<PcmData, ConversionFailure> pcm =
      Load(stream, {.keep = [](const os::PcmFormat&) { return std::uint64_t{400}; }, .skip = {}});
  ASSERT_TRUE(pcm.has_value());
  EXPECT_EQ(pcm->fullSampleBytes, declared);
  EXPECT_EQ(pcm->samples.size(), 400u);
}

// Runs in a child process. It exits 3 if the limit cannot be set, and 0 only when the load fails
// with exactly the one expected message, not with a crash or a successful load.
TEST(PcmDataDeathTest, RunningOutOfMemoryIsAMessageNotACrash) {
  const auto load = [] {
    // 3 GiB of samples, really there, with 256 MiB of memory to hold them.
    const std::uint64_t dataSize = 3ull << 30;
    GeneratedBuffer buffer(riff::RiffWave(kFmt) + riff::ChunkHeader("data", dataSize), 64 + dataSize);
    std::istream stream(&buffer);
    // The limit comes after the stream is built, so only the load itself runs under 256 MiB.
    if (!LimitAddressSpace(256ull << 20)) std::_Exit(3);
    const std::expected<PcmData, ConversionFailure> pcm = Load(stream);
    // std::_Exit ends the child at once with the verdict, without running destructors.
    std::_Exit(!pcm && TextsOf(pcm.error()) == Texts{u"メモリが不足しています"} ? 0 : 1);
  };
  EXPECT_EXIT(load(), testing::ExitedWithCode(0), "");
}

// ----- Save -----

// `bytes` sample bytes, numbered so that a cut shows.
std::vector<std::uint8_t> Numbered(std::size_t bytes) {
  // Byte i is i*7 mod 256. Since 7 is odd the pattern repeats only every 256 bytes, so any cut or
  // shift by a smaller amount changes the bytes.
  std::vector<std::uint8_t> samples(bytes);
  for (std::size_t i = 0; i < bytes; ++i) samples[i] = static_cast<std::uint8_t>(i * 7);
  return samples;
}

// Each test gets a fresh temporary folder and the same 5000 numbered sample bytes.
class SaveRawOutputTest : public testing::Test {
 protected:
  // Every callback is empty, so the save reports nothing while it runs.
  const progress::Reporter kQuiet = {.progress = {}, .traceLine = {}, .note = {}};

  // Returns an empty list when the save succeeds, and otherwise the box texts, after checking that
  // each box gives a reason.
  Texts Refused(const std::string& path) {
    const std::expected<void, ConversionFailure> saved = SaveRawOutput(samples_, {.path = path}, kQuiet);
    if (saved) return {};
    for (const os::BoxMessage& box : saved.error().boxes) EXPECT_FALSE(box.detail.reason.empty());
    return TextsOf(saved.error());
  }

  TempFolder folder_;
  const std::vector<std::uint8_t> samples_ = Numbered(5000);
};

// The 11-byte old file must end as exactly the 5000 sample bytes, with no temporary file left in
// the folder.
TEST_F(SaveRawOutputTest, ReplacesTheOutputWithEveryByteAndLeavesNothingElse) {
  const std::string path = folder_.File("usersound.dat");
  WriteFile(path, "old content");
  ASSERT_TRUE(SaveRawOutput(samples_, {.path = path}, kQuiet).has_value());
  EXPECT_EQ(ReadFile(path), BytesOf(samples_));
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"usersound.dat"});
}

// The temporary file that an ended save left beside the output goes, with a
// note that names it.
TEST_F(SaveRawOutputTest, LeftoverOfAnEndedSaveIsRemovedWithANote) {
  // Placed in the output's folder before the save, with 2646000 bytes so the note's size is
  // checked.
  const std::string leftover = folder_.File(".sonvexa-5a5a5a5a.tmp");
  WriteFile(leftover, std::string(2646000, '\0'));
  std::vector<std::string> notes;
  const progress::Reporter reporter = {
      .progress = {}, .traceLine = {}, .note = [&](std::string_view line) {
        notes.emplace_back(line);
      }};
  ASSERT_TRUE(SaveRawOutput(samples_, {.path = folder_.File("usersound.dat")}, reporter).has_value());
  // Exactly one note, naming the leftover's full path and its byte count.
  EXPECT_EQ(notes, std::vector<std::string>{"removed " + leftover +
                                            " (2646000 bytes), the temporary file of a save "
                                            "that never ended"});
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"usersound.dat"});
}

TEST_F(SaveRawOutputTest, NewFileGetsTheUsualPermissions) {
  // The umask is fixed at 022 for the save and restored before any assertion can return early, so
  // other tests see the old mask.
  const mode_t mask = ::umask(022);
  const std::string path = folder_.File("opening.dat");
  const bool saved = SaveRawOutput(samples_, {.path = path}, kQuiet).has_value();
  ::umask(mask);
  ASSERT_TRUE(saved);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(SaveRawOutputTest, PathThatCannotBeCreatedCannotBeOpened) {
  // Creates a folder named like the output. The three paths cover a missing parent folder, an
  // existing folder, and a name ending in a slash; each must give the same text.
  std::filesystem::create_directory(folder_.path() / "usersound.dat");
  for (const std::string& path : {folder_.File("missing/usersound.dat"),
                                  folder_.File("usersound.dat"), folder_.File("x/")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Refused(path), Texts{u"保存ファイルが開けません"});
  }
  // The failed saves leave nothing but the folder created above.
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"usersound.dat"});
}

// The owner of the folder and of the read-only file saves, as an ordinary
// user in a child process: root would be allowed to write the file.
TEST_F(SaveRawOutputTest, ReadOnlyFileCannotBeOpened) {
  const std::string path = folder_.File("usersound.dat");
  WriteFile(path, "keep");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  // The folder and file belong to an ordinary user before the child switches to that user. The
  // child exits 2 if it cannot switch, so running as root never passes by accident.
  ASSERT_TRUE(HandToOrdinaryUser(folder_.path()));
  ASSERT_TRUE(HandToOrdinaryUser(path));
  const auto save = [&] {
    if (!BecomeOrdinaryUser()) std::_Exit(2);
    std::_Exit(Refused(path) == Texts{u"保存ファイルが開けません"} ? 0 : 1);
  };
  EXPECT_EXIT(save(), testing::ExitedWithCode(0), "");
  // The read-only file keeps its 4 bytes after the refused save.
  EXPECT_EQ(ReadFile(path), "keep");
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"usersound.dat"});
}

TEST_F(SaveRawOutputTest, FullDiskIsReportedAndTheOldFileSurvives) {
  const std::string path = folder_.File("usersound.dat");
  WriteFile(path, "previous sound");
  const auto save = [&] {
    // Files are limited to 1000 bytes in the child, so writing the 5000 sample bytes fails partway
    // through.
    if (!LimitFileSize(1000)) std::_Exit(3);
    std::_Exit(Refused(path) == Texts{u"保存ファイルに書き込めません"} ? 0 : 1);
  };
  EXPECT_EXIT(save(), testing::ExitedWithCode(0), "");
  // The old output is still whole and no partial temporary file is left, so the data is written
  // somewhere other than the output itself.
  EXPECT_EQ(ReadFile(path), "previous sound");
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"usersound.dat"});
}

}  // namespace
