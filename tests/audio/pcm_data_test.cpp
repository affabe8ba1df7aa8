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

#include "selection/app_state.h"
#include "support/memory_limit.h"
#include "support/ordinary_user.h"
#include "support/riff_builder.h"
#include "support/scripted_message_boxes.h"
#include "support/temp_folder.h"

namespace {

constexpr char16_t kUnsupported[] = u"取り扱えないファイル形式です";
const os::WaveFormat kStereo16 = riff::Pcm(2, 44100, 16);

using Texts = std::vector<std::u16string>;

// ----- Load -----

struct LoadCase {
  const char* name;
  std::string image;
  bool loads;
  Texts messages;
  std::size_t sampleBytes = 0;  // when it loads
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class PcmDataLoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(PcmDataLoadTest, LoadsOrRefusesWithTheRightMessages) {
  ScriptedMessageBoxes boxes;
  PcmData pcm;
  std::istringstream stream(GetParam().image);
  EXPECT_EQ(pcm.Load(stream), GetParam().loads);
  EXPECT_EQ(pcm.IsLoaded(), GetParam().loads);
  EXPECT_EQ(boxes.Texts(), GetParam().messages);
  for (const auto& box : boxes.shown) {
    EXPECT_EQ(box.caption, u"ERROR");
    EXPECT_EQ(box.owner, nullptr);
  }
  if (GetParam().loads) {
    EXPECT_EQ(pcm.Samples().size(), GetParam().sampleBytes);
  }
}

// The same image loaded in place, from a span stream that starts a few bytes
// before it: the same result and boxes, and the samples are the image's own
// bytes, not a copy.
TEST_P(PcmDataLoadTest, LoadsInPlaceAsLoadDoes) {
  ScriptedMessageBoxes boxes;
  const std::string bytes = "prefix" + GetParam().image;
  std::ispanstream stream{std::span<const char>(bytes)};
  stream.seekg(6);
  PcmData pcm;
  EXPECT_EQ(pcm.LoadInPlace(stream), GetParam().loads);
  EXPECT_EQ(pcm.IsLoaded(), GetParam().loads);
  EXPECT_EQ(boxes.Texts(), GetParam().messages);
  if (GetParam().loads) {
    const std::span<const std::uint8_t> samples = pcm.Samples();
    ASSERT_EQ(samples.size(), GetParam().sampleBytes);
    const auto* data = reinterpret_cast<const char*>(samples.data());
    EXPECT_GE(data, bytes.data());
    EXPECT_LE(data + samples.size(), bytes.data() + bytes.size());
    PcmData copied;
    std::istringstream copy(GetParam().image);
    ASSERT_TRUE(copied.Load(copy));
    EXPECT_TRUE(std::ranges::equal(samples, copied.Samples()));
    EXPECT_EQ(pcm.Format(), copied.Format());
  }
}

const std::string kFmt = riff::FmtChunk(kStereo16);
const std::string kData = riff::Chunk("data", std::string(40, 'x'));

INSTANTIATE_TEST_SUITE_P(
    Images, PcmDataLoadTest,
    testing::Values(
        LoadCase{"FmtThenData", riff::RiffWave(kFmt + kData), true, {}, 40},
        LoadCase{"DataBeforeFmt", riff::RiffWave(kData + kFmt), true, {}, 40},
        LoadCase{"OddChunkBeforeData",
                 riff::RiffWave(kFmt + riff::Chunk("LIST", "abcde") + kData), true, {}, 40},
        LoadCase{"OddDataChunk", riff::RiffWave(kFmt + riff::Chunk("data", "abc")), true, {}, 3},
        LoadCase{"EmptyData", riff::RiffWave(kFmt + riff::Chunk("data", "")), true, {}, 0},
        LoadCase{"DataCutShort",
                 riff::RiffWave(kFmt + riff::ChunkHeader("data", 1000) + std::string(10, 'x')),
                 true, {}, 10},
        LoadCase{"DataDeclaring4GiB",
                 riff::RiffWave(kFmt + riff::ChunkHeader("data", 0xFFFFFFFF) + std::string(50, 'x')),
                 true, {}, 50},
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

struct FormatSizeCase {
  const char* name;
  std::size_t bodySize;
  std::uint16_t bitsPerSample;
  std::uint16_t extraSize;
};

void PrintTo(const FormatSizeCase& c, std::ostream* out) { *out << c.name; }

class PcmDataFormatSizeTest : public testing::TestWithParam<FormatSizeCase> {};

TEST_P(PcmDataFormatSizeTest, FillsTheRecordByBodySize) {
  ScriptedMessageBoxes boxes;
  os::WaveFormat record = kStereo16;
  record.extraSize = 7;
  PcmData pcm;
  std::istringstream stream(
      riff::RiffWave(riff::Chunk("fmt ", riff::FormatBody(record, GetParam().bodySize)) + kData));
  ASSERT_TRUE(pcm.Load(stream));
  const os::WaveFormat& format = pcm.Format();
  EXPECT_EQ(format.formatTag, 1);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.samplesPerSec, 44100u);
  EXPECT_EQ(format.avgBytesPerSec, 176400u);
  EXPECT_EQ(format.blockAlign, 4);
  EXPECT_EQ(format.bitsPerSample, GetParam().bitsPerSample);
  EXPECT_EQ(format.extraSize, GetParam().extraSize);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PcmDataFormatSizeTest,
                         testing::Values(FormatSizeCase{"Body18", 18, 16, 7},
                                         FormatSizeCase{"Body16", 16, 16, 18},
                                         FormatSizeCase{"Body14", 14, 0, 18}),
                         [](const testing::TestParamInfo<FormatSizeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(PcmDataTest, LoadsTheSamplesExactlyFromWhereTheStreamIs) {
  ScriptedMessageBoxes boxes;
  const std::string samples = riff::Pcm16({1, -2, 300, -400});
  std::istringstream stream("prefix" + riff::RiffWave(kFmt + riff::Chunk("data", samples)));
  stream.seekg(6);
  PcmData pcm;
  ASSERT_TRUE(pcm.Load(stream));
  EXPECT_TRUE(std::ranges::equal(pcm.Samples(), samples, {}, {},
                                 [](char c) { return static_cast<std::uint8_t>(c); }));
}

// A late excerpt holds only its window of the sound, from a file (seeking
// past the rest) or in place, and counts the rest in the sound's length;
// an image that already lacks the audio before the window says how much.
TEST(PcmDataTest, HoldsOnlyTheWindowBetweenSkipAndKeep) {
  ScriptedMessageBoxes boxes;
  const std::string samples = riff::Pcm16({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  const auto bytesOf = [](std::span<const std::uint8_t> held) {
    return std::string(reinterpret_cast<const char*>(held.data()), held.size());
  };
  const SampleBounds bounds{.keep = [](const os::WaveFormat&) { return std::uint64_t{14}; },
                            .skip = [](const os::WaveFormat&) { return std::uint64_t{6}; }};
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "from a stream");
    const std::string image = riff::RiffWave(kFmt + riff::Chunk("data", samples));
    std::ispanstream stream{std::span<const char>(image)};
    PcmData pcm;
    ASSERT_TRUE(inPlace ? pcm.LoadInPlace(stream, bounds) : pcm.Load(stream, bounds));
    EXPECT_EQ(bytesOf(pcm.Samples()), riff::Pcm16({3, 4, 5, 6}));
    EXPECT_EQ(pcm.HeldFrom(), 6u);
    EXPECT_EQ(pcm.FullSampleBytes(), 20u);
  }

  // The image's "data" chunk declares all 20 bytes but holds those from
  // byte 6 to byte 14 only.
  std::string window = riff::RiffWave(kFmt + riff::Chunk("data", samples));
  window.erase(window.size() - 6);
  window.erase(window.size() - 14, 6);
  std::ispanstream stream{std::span<const char>(window)};
  PcmData pcm;
  SampleBounds lacking = bounds;
  lacking.leftBefore = 6;
  lacking.leftOut = 6;
  ASSERT_TRUE(pcm.LoadInPlace(stream, lacking));
  EXPECT_EQ(bytesOf(pcm.Samples()), riff::Pcm16({3, 4, 5, 6}));
  EXPECT_EQ(pcm.HeldFrom(), 6u);
  EXPECT_EQ(pcm.FullSampleBytes(), 20u);
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(PcmDataTest, RefusesASecondLoad) {
  ScriptedMessageBoxes boxes;
  PcmData pcm;
  std::istringstream first(riff::RiffWave(kFmt + kData));
  ASSERT_TRUE(pcm.Load(first));
  std::istringstream second(riff::RiffWave(kFmt + kData));
  EXPECT_FALSE(pcm.Load(second));
  const std::string image = riff::RiffWave(kFmt + kData);
  std::ispanstream third{std::span<const char>(image)};
  EXPECT_FALSE(pcm.LoadInPlace(third));
  EXPECT_EQ(boxes.Texts(), (Texts{u"既にファイルが読み込まれています",
                                  u"既にファイルが読み込まれています"}));
  EXPECT_TRUE(pcm.IsLoaded());
}

// A seekable stream of `size` bytes that begins with `head` and continues
// with zeros, made up as it is read: a file far larger than memory.
class GeneratedBuffer final : public std::streambuf {
 public:
  GeneratedBuffer(std::string head, std::uint64_t size) : head_(std::move(head)), size_(size) {}

 protected:
  int_type underflow() override {
    const std::uint64_t position = blockStart_ + static_cast<std::uint64_t>(gptr() - eback());
    if (position >= size_) return traits_type::eof();
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), size_ - position));
    for (std::size_t i = 0; i < count; ++i) {
      block_[i] = position + i < head_.size() ? head_[position + i] : '\0';
    }
    blockStart_ = position;
    setg(block_.data(), block_.data(), block_.data() + count);
    return traits_type::to_int_type(block_[0]);
  }
  pos_type seekoff(off_type offset, std::ios::seekdir way, std::ios::openmode) override {
    const auto here = static_cast<off_type>(blockStart_ + (gptr() - eback()));
    const off_type base = way == std::ios::beg ? 0 : way == std::ios::cur ? here : static_cast<off_type>(size_);
    return seekpos(base + offset, std::ios::in);
  }
  pos_type seekpos(pos_type position, std::ios::openmode) override {
    const auto target = static_cast<off_type>(position);
    if (target < 0 || static_cast<std::uint64_t>(target) > size_) return pos_type(off_type(-1));
    blockStart_ = static_cast<std::uint64_t>(target);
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
  GeneratedBuffer buffer("head", 10);
  std::istream stream(&buffer);
  std::string content(10, 'x');
  stream.read(content.data(), 10);
  EXPECT_EQ(content, std::string("head\0\0\0\0\0\0", 10));
  stream.seekg(0, std::ios::end);
  EXPECT_EQ(stream.tellg(), 10);
}

TEST(PcmDataDeathTest, RunningOutOfMemoryIsAMessageNotACrash) {
  const auto load = [] {
    ScriptedMessageBoxes boxes;
    // 3 GiB of samples, really there, with 256 MiB of memory to hold them.
    const std::uint64_t dataSize = 3ull << 30;
    GeneratedBuffer buffer(riff::RiffWave(kFmt) + riff::ChunkHeader("data", dataSize), 64 + dataSize);
    std::istream stream(&buffer);
    PcmData pcm;
    if (!LimitAddressSpace(256ull << 20)) std::_Exit(3);
    const bool loaded = pcm.Load(stream);
    std::_Exit(!loaded && !pcm.IsLoaded() && boxes.Texts() == Texts{u"メモリが不足しています"} ? 0 : 1);
  };
  EXPECT_EXIT(load(), testing::ExitedWithCode(0), "");
}

// ----- WriteRaw -----

// A loaded sound of `bytes` sample bytes, numbered so that a cut shows.
void LoadNumbered(PcmData& pcm, std::size_t bytes) {
  std::string samples(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) samples[i] = static_cast<char>(i * 7);
  std::istringstream stream(riff::RiffWave(riff::FmtChunk(riff::Pcm(1, 44100, 16)) +
                                           riff::Chunk("data", samples)));
  ASSERT_TRUE(pcm.Load(stream));
}

struct LimitCase {
  const char* name;
  std::u16string model;
  int outputKind;
  std::size_t sampleBytes;
  std::size_t written;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class PcmDataWriteRawTest : public testing::TestWithParam<LimitCase> {
 protected:
  void TearDown() override { g_outputKind = 0; }
};

TEST_P(PcmDataWriteRawTest, WritesTheFirstBytesUpToTheModelsLimit) {
  ScriptedMessageBoxes boxes;
  PcmData pcm;
  LoadNumbered(pcm, GetParam().sampleBytes);
  pcm.SetModelName(GetParam().model);
  g_outputKind = GetParam().outputKind;
  std::ostringstream out;
  ASSERT_TRUE(pcm.WriteRaw(out));
  const std::string written = out.str();
  ASSERT_EQ(written.size(), GetParam().written);
  EXPECT_TRUE(std::ranges::equal(written, pcm.Samples().first(written.size()), {},
                                 [](char c) { return static_cast<std::uint8_t>(c); }));
  EXPECT_TRUE(boxes.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Limits, PcmDataWriteRawTest,
    testing::Values(LimitCase{"UserSound44k", u"KM520S", 0, 5000000, 2646000},
                    LimitCase{"Opening44k", u"KM520S", 1, 5000000, 882000},
                    LimitCase{"OtherKindIsUserSound", u"KM520S", 7, 5000000, 2646000},
                    LimitCase{"ShortUserSound", u"KM520S", 0, 100000, 100000},
                    LimitCase{"ShortOpening", u"KM520S", 1, 100000, 100000},
                    LimitCase{"UserSound32k", u"KIRU413P", 0, 5000000, 1920000},
                    LimitCase{"Opening32k", u"KIRU513N", 1, 5000000, 640000},
                    LimitCase{"EmptyModelName", u"", 0, 5000000, 2646000}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(PcmDataTest, WriteRawRefusesAnEmptySound) {
  ScriptedMessageBoxes boxes;
  PcmData pcm;
  std::ostringstream out;
  EXPECT_FALSE(pcm.WriteRaw(out));
  EXPECT_EQ(boxes.Texts(), Texts{u"ファイルが読み込まれていません"});
  EXPECT_TRUE(out.str().empty());
}

TEST(PcmDataTest, WriteRawReportsAFailedWrite) {
  ScriptedMessageBoxes boxes;
  PcmData pcm;
  LoadNumbered(pcm, 1000);
  std::ostream broken(nullptr);  // every write fails
  EXPECT_FALSE(pcm.WriteRaw(broken));
  EXPECT_EQ(boxes.Texts(), Texts{u"保存ファイルに書き込めません"});
}

// ----- Save -----

class PcmDataSaveTest : public testing::Test {
 protected:
  void SetUp() override { LoadNumbered(pcm_, 5000); }

  ScriptedMessageBoxes boxes_;
  TempFolder folder_;
  PcmData pcm_;
};

TEST_F(PcmDataSaveTest, ReplacesTheOutputAndLeavesNothingElse) {
  const std::string path = folder_.File("usersound.dat");
  WriteFile(path, "old content");
  ASSERT_TRUE(pcm_.Save(path.c_str()));
  EXPECT_EQ(ReadFile(path).size(), 5000u);
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"usersound.dat"});
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(PcmDataSaveTest, NewFileGetsTheUsualPermissions) {
  const mode_t mask = ::umask(022);
  const std::string path = folder_.File("opening.dat");
  const bool saved = pcm_.Save(path.c_str());
  ::umask(mask);
  ASSERT_TRUE(saved);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(PcmDataSaveTest, PathThatCannotBeCreatedCannotBeOpened) {
  std::filesystem::create_directory(folder_.path() / "usersound.dat");
  for (const std::string& path : {folder_.File("missing/usersound.dat"),
                                  folder_.File("usersound.dat"), folder_.File("x/")}) {
    SCOPED_TRACE(path);
    boxes_.shown.clear();
    EXPECT_FALSE(pcm_.Save(path.c_str()));
    EXPECT_EQ(boxes_.Texts(), Texts{u"保存ファイルが開けません"});
  }
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"usersound.dat"});
}

// The owner of the folder and of the read-only file saves, as an ordinary
// user in a child process: root would be allowed to write the file.
TEST_F(PcmDataSaveTest, ReadOnlyFileCannotBeOpened) {
  const std::string path = folder_.File("usersound.dat");
  WriteFile(path, "keep");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  ASSERT_TRUE(HandToOrdinaryUser(folder_.path()));
  ASSERT_TRUE(HandToOrdinaryUser(path));
  const auto save = [&] {
    if (!BecomeOrdinaryUser()) std::_Exit(2);
    const bool saved = pcm_.Save(path.c_str());
    std::_Exit(!saved && boxes_.Texts() == Texts{u"保存ファイルが開けません"} ? 0 : 1);
  };
  EXPECT_EXIT(save(), testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(path), "keep");
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"usersound.dat"});
}

TEST_F(PcmDataSaveTest, EmptySoundLeavesTheOldFileAlone) {
  const std::string path = folder_.File("usersound.dat");
  WriteFile(path, "previous sound");
  PcmData empty;
  EXPECT_FALSE(empty.Save(path.c_str()));
  EXPECT_EQ(boxes_.Texts(), Texts{u"ファイルが読み込まれていません"});
  EXPECT_EQ(ReadFile(path), "previous sound");
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"usersound.dat"});
}

TEST_F(PcmDataSaveTest, FullDiskIsReportedAndTheOldFileSurvives) {
  const std::string path = folder_.File("usersound.dat");
  WriteFile(path, "previous sound");
  const auto save = [&] {
    boxes_.shown.clear();
    if (!LimitFileSize(1000)) std::_Exit(3);
    const bool saved = pcm_.Save(path.c_str());
    std::_Exit(!saved && boxes_.Texts() == Texts{u"保存ファイルに書き込めません"} ? 0 : 1);
  };
  EXPECT_EXIT(save(), testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(path), "previous sound");
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"usersound.dat"});
}

}  // namespace
