/*
 * Tests the conversion entry points that take UTF-16 paths or a seekable stream, get the model and
 * output kind from the globals g_modelName and g_outputKind, and report failures either as message
 * boxes recorded by ScriptedMessageBoxes or as a noted failure read back with
 * os::TakeNotedFailure. Each test writes its inputs into a TempFolder, then checks the written
 * bytes, the box texts and owners, and which files the folder still holds. The death tests run the
 * conversion in a child process with its address space capped, so that copying huge paths fails
 * there.
 */
#include "audio/conversion_routines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <spanstream>
#include <sstream>
#include <string>
#include <vector>

#include "selection/app_state.h"
#include "support/memory_limit.h"
#include "support/riff_builder.h"
#include "support/scripted_message_boxes.h"
#include "support/temp_folder.h"
#include "support/tone_measure.h"

namespace {

using Texts = std::vector<std::u16string>;

// Widens each byte on its own into one char16_t, so only ASCII names come through unchanged; the
// UTF-8 bytes of a Japanese name would become separate Latin-1 units, which is why
// JapanesePathsOpen appends its names as u"" literals.
std::u16string Wide(const std::string& utf8) {
  std::u16string wide;
  for (char c : utf8) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  return wide;  // the tests' own paths are ASCII unless said otherwise
}

// Reads little-endian signed 16-bit samples scaled by 1/32768, e.g. bytes 0x00 0x80 give -32768,
// so -1.0; a trailing odd byte is dropped because each step needs i + 1 < size.
std::vector<double> Samples16(const std::string& bytes) {
  std::vector<double> values;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    values.push_back(static_cast<std::int16_t>(b0 | (b1 << 8)) / 32768.0);
  }
  return values;
}

class ConversionRoutinesTest : public testing::Test {
 protected:
  // Both globals are reset after each test so that a model or kind set by one test never carries
  // into the next.
  void TearDown() override {
    g_modelName.clear();
    g_outputKind = 0;
  }

  // A WAV file of `seconds` of a 1 kHz sine, 48 kHz stereo 16-bit.
  std::string WriteStereoSine(const std::string& name, int seconds) {
    const std::string path = folder_.File(name);
    WriteFile(path, riff::Wave16(riff::Pcm(2, 48000, 16),
                                 riff::Sine16(1000, 48000, 48000 * seconds, 0.5, 2)));
    return path;
  }

  ScriptedMessageBoxes boxes_;
  TempFolder folder_;
};

// bytes is the expected output size, and rate is the sample rate at which the written samples are
// measured against the sine.
struct OutputCase {
  const char* name;
  std::u16string model;
  int outputKind;
  int seconds;
  std::size_t bytes;
  double rate;
};

// Lets gtest print a failing parameter by its name instead of dumping its bytes.
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class ConvertWavFileOutputTest : public ConversionRoutinesTest,
                                 public testing::WithParamInterface<OutputCase> {};

TEST_P(ConvertWavFileOutputTest, WritesTheModelsRateCutAtItsLimit) {
  const std::string input = WriteStereoSine("in.wav", GetParam().seconds);
  const std::string output = folder_.File("out.dat");
  g_modelName = GetParam().model;
  g_outputKind = GetParam().outputKind;
  ASSERT_TRUE(ConvertWavFile(nullptr, Wide(input), Wide(output)));
  // A successful conversion must show no box at all.
  EXPECT_TRUE(boxes_.shown.empty());
  const std::string written = ReadFile(output);
  ASSERT_EQ(written.size(), GetParam().bytes);
  // The written sound is the input's sine at the model's rate, sample for
  // sample (the input holds it rounded to 16 bits of full scale 32767).
  const KnownTone sine{.frequency = 1000, .amplitude = 0.5 * 32767 / 32768};
  // An 80 dB floor means the resampled sine differs from the true one only by noise far below the
  // signal.
  EXPECT_GE(SignalToNoiseDb(Samples16(written), GetParam().rate, sine), 80);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ConvertWavFileOutputTest,
    testing::Values(OutputCase{"Kiru413pUserSound", u"KIRU413P", 0, 60, 1920000, 32000},
                    OutputCase{"Km520sOpening", u"KM520S", 1, 60, 882000, 44100},
                    OutputCase{"ShortSoundIsWhole", u"KM520S", 0, 5, 441000, 44100}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// The input already has 32 kHz, one channel and 16 bits, so for KIRU513P the output must equal the
// data chunk's samples byte for byte.
TEST_F(ConversionRoutinesTest, SoundAlreadyInTheTargetFormatIsWrittenUnchanged) {
  const auto samples = riff::Sine16(440, 32000, 32000, 0.9);
  const std::string input = folder_.File("in.wav");
  WriteFile(input, riff::Wave16(riff::Pcm(1, 32000, 16), samples));
  g_modelName = u"KIRU513P";
  ASSERT_TRUE(ConvertWavFile(nullptr, Wide(input), Wide(folder_.File("out.dat"))));
  EXPECT_EQ(ReadFile(folder_.File("out.dat")), riff::Pcm16(samples));
}

TEST_F(ConversionRoutinesTest, JapanesePathsOpen) {
  const std::string input = folder_.File("曲.wav");
  WriteFile(input, riff::Wave16(riff::Pcm(1, 8000, 16), riff::Sine16(500, 8000, 800, 0.5)));
  const std::u16string inputWide = Wide(folder_.path().string() + "/") + u"曲.wav";
  const std::u16string outputWide = Wide(folder_.path().string() + "/") + u"出力.dat";
  ASSERT_TRUE(ConvertWavFile(nullptr, inputWide, outputWide));
  // No model name is set, and the expected size follows 44.1 kHz output: 800 frames at 8 kHz are
  // 0.1 s, 4410 frames of 2 bytes.
  EXPECT_EQ(ReadFile(folder_.File("出力.dat")).size(), 2u * 4410);
}

TEST_F(ConversionRoutinesTest, MissingInputCannotBeOpened) {
  // A non-null owner that the test never dereferences; for a missing input the box is expected to
  // carry no owner at all.
  auto* owner = reinterpret_cast<os::OwnerWindow*>(0x1);
  EXPECT_FALSE(ConvertWavFile(owner, Wide(folder_.File("none.wav")), Wide(folder_.File("out.dat"))));
  EXPECT_EQ(boxes_.Texts(), Texts{u"ファイルが開けません"});
  EXPECT_EQ(boxes_.shown.at(0).owner, nullptr);
  // No output file may be created when the input cannot be opened.
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{});
}

TEST_F(ConversionRoutinesTest, UnwritableOutputLeavesNothingBehind) {
  const std::string input = WriteStereoSine("in.wav", 1);
  EXPECT_FALSE(ConvertWavFile(nullptr, Wide(input), Wide(folder_.File("missing/out.dat"))));
  EXPECT_EQ(boxes_.Texts(), Texts{u"保存ファイルが開けません"});
  // The output's folder does not exist, and only the input may remain, with no partial output next
  // to it.
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"in.wav"});
}

TEST_F(ConversionRoutinesTest, FailedLoadLeavesTheOldOutputAlone) {
  const std::string input = folder_.File("float.wav");
  // Format tag 3 marks floating-point samples, which the conversion refuses.
  WriteFile(input, riff::RiffWave(riff::FmtChunk({.formatTag = 3, .channels = 1,
                                                  .samplesPerSec = 44100, .avgBytesPerSec = 176400,
                                                  .blockAlign = 4, .bitsPerSample = 32}) +
                                  riff::Chunk("data", std::string(400, '\0'))));
  const std::string output = folder_.File("usersound.dat");
  WriteFile(output, "previous");
  EXPECT_FALSE(ConvertWavFile(nullptr, Wide(input), Wide(output)));
  EXPECT_EQ(boxes_.Texts(), Texts{u"取り扱えないファイル形式です"});
  // The refusal comes before the output is opened, so the old file keeps its bytes.
  EXPECT_EQ(ReadFile(output), "previous");
}

struct NoAudioCase {
  const char* name;
  std::string wave;    // the input file
  std::string reason;  // the noted failure's
};

void PrintTo(const NoAudioCase& c, std::ostream* out) { *out << c.name; }

class NoAudioTest : public ConversionRoutinesTest,
                    public testing::WithParamInterface<NoAudioCase> {};

// A sound file with no sound in it would pass for a good one on the card:
// the conversion fails with the input's name and "no audio", before the
// output is opened, so the file there stays.  No box of its own: the
// reason goes with the summary.
TEST_P(NoAudioTest, FailsBeforeTheOutputIsOpened) {
  const std::string input = folder_.File("in.wav");
  WriteFile(input, GetParam().wave);
  const std::string output = folder_.File("usersound.dat");
  WriteFile(output, "previous");
  EXPECT_FALSE(ConvertWavFile(nullptr, Wide(input), Wide(output)));
  // No box is shown here; the reason is only noted, and it is taken once the call has returned.
  EXPECT_TRUE(boxes_.shown.empty());
  const std::optional<os::MessageDetail> noted = os::TakeNotedFailure();
  ASSERT_TRUE(noted.has_value());
  EXPECT_EQ(noted->ToText(), input + ": " + GetParam().reason);
  EXPECT_EQ(ReadFile(output), "previous");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, NoAudioTest,
    testing::Values(
        // The 44-byte file: the load takes it as an empty sound.
        NoAudioCase{"EmptyDataChunk", riff::Wave16(riff::Pcm(2, 44100, 16), {}), "no audio"},
        NoAudioCase{"DataChunkShorterThanAFrame",
                    riff::RiffWave(riff::FmtChunk(riff::Pcm(2, 44100, 16)) +
                                   riff::Chunk("data", std::string(3, '\x10'))),
                    "no audio"},
        // Four frames at 1 MHz make a fifth of a frame at 44.1 kHz.
        NoAudioCase{"ShorterThanOneOutputSample",
                    riff::Wave16(riff::Pcm(1, 1000000, 16), {100, 200, 300, 400}),
                    "no audio: the input is shorter than one sample at 44100 Hz"}),
    [](const testing::TestParamInfo<NoAudioCase>& info) { return std::string(info.param.name); });

// Both streams hold the same image, so both outputs must match: 2205 frames at 22050 Hz are 0.1 s,
// which is 3200 frames of 2 bytes at this model's rate.
TEST_F(ConversionRoutinesTest, WaveImageConvertsFromAnySeekableStream) {
  const std::string image = riff::Wave16(riff::Pcm(2, 22050, 16), riff::Sine16(1000, 22050, 2205, 0.5, 2));
  g_modelName = u"KIRU513N";
  std::istringstream fromString("junk" + image);
  // The stream now stands at the image's first byte, so the conversion must begin reading where
  // the stream stands, not at offset 0.
  fromString.seekg(4);
  ASSERT_TRUE(ConvertWaveImage(fromString, Wide(folder_.File("a.dat"))));
  std::ispanstream fromSpan(std::span<const char>(image.data(), image.size()));
  ASSERT_TRUE(ConvertWaveImage(fromSpan, Wide(folder_.File("b.dat"))));
  EXPECT_EQ(ReadFile(folder_.File("a.dat")).size(), 2u * 3200);
  EXPECT_EQ(ReadFile(folder_.File("a.dat")), ReadFile(folder_.File("b.dat")));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(ConversionRoutinesTest, FloatWaveImageIsRefused) {
  std::istringstream image(riff::RiffWave(
      riff::FmtChunk({.formatTag = 3, .channels = 2, .samplesPerSec = 44100,
                      .avgBytesPerSec = 352800, .blockAlign = 8, .bitsPerSample = 32}) +
      riff::Chunk("data", std::string(80, '\0'))));
  EXPECT_FALSE(ConvertWaveImage(image, Wide(folder_.File("out.dat"))));
  EXPECT_EQ(boxes_.Texts(), Texts{u"取り扱えないファイル形式です"});
  // Nothing is written for a refused image.
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{});
}

// UTF-8, with the bytes of a name that is not UTF-8 given back as they were;
// a surrogate that stands for no byte makes no path at all (never U+FFFD).
TEST(WideToAnsiTest, NarrowFormIsUtf8) {
  struct Case {
    std::u16string wide;
    std::optional<std::string> narrow;
  };
  const Case cases[] = {
      {u"", ""},
      {u"/media/sd/usersound/usersound.dat", "/media/sd/usersound/usersound.dat"},
      {u"/home/ユーザー/曲.wav", "/home/ユーザー/曲.wav"},
      {u"\U0001F3B5.mp3", "\xF0\x9F\x8E\xB5.mp3"},
      {u"/sd/out\xDCFF.dat", "/sd/out\xFF.dat"},
      {std::u16string(1, char16_t{0xD800}) + u"x", std::nullopt},
  };
  for (const Case& c : cases) {
    // A null result stands for no path and is compared as std::nullopt.
    const std::unique_ptr<char[]> narrow = WideToAnsi(c.wide.c_str());
    EXPECT_EQ(narrow ? std::optional<std::string>(narrow.get()) : std::nullopt, c.narrow);
  }
}

// Paths too long for the memory left: the narrow copies cannot be made.
class NoMemoryForPathsDeathTest : public ConversionRoutinesTest {
 protected:
  // 50 million UTF-16 units take 100 MB, more than the 64 MiB cap set in the child.
  static std::u16string HugePath() { return std::u16string(50'000'000, u'a'); }
};

TEST_F(NoMemoryForPathsDeathTest, InputPathIsReportedToTheOwner) {
  auto* owner = reinterpret_cast<os::OwnerWindow*>(0x1);
  const auto run = [&] {
    // The path is built before the cap so that its own allocation succeeds and only the
    // conversion's narrow copy goes over the limit.
    const std::u16string input = HugePath();
    // Exit code 3 tells a cap that could not be set from a failed check; std::_Exit leaves the
    // child without running destructors or atexit handlers.
    if (!LimitAddressSpace(64ull << 20)) std::_Exit(3);
    const bool ok = ConvertWavFile(owner, input, u"out.dat");
    std::_Exit(!ok && boxes_.Texts() == Texts{u"入力ファイル名が取得できません"} &&
                       boxes_.shown[0].owner == owner ? 0 : 1);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

TEST_F(NoMemoryForPathsDeathTest, OutputPathIsReportedToTheOwner) {
  auto* owner = reinterpret_cast<os::OwnerWindow*>(0x1);
  const auto run = [&] {
    const std::u16string output = HugePath();
    if (!LimitAddressSpace(64ull << 20)) std::_Exit(3);
    const bool ok = ConvertWavFile(owner, u"in.wav", output);
    std::_Exit(!ok && boxes_.Texts() == Texts{u"出力ファイル名が取得できません"} &&
                       boxes_.shown[0].owner == owner ? 0 : 1);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

TEST_F(NoMemoryForPathsDeathTest, WaveImageFailsWithoutAMessage) {
  const auto run = [&] {
    const std::u16string output = HugePath();
    std::istringstream image(riff::Wave16(riff::Pcm(1, 8000, 16), {1, 2, 3}));
    if (!LimitAddressSpace(64ull << 20)) std::_Exit(3);
    const bool ok = ConvertWaveImage(image, output);
    // The image route shows no box when its output path cannot be narrowed.
    std::_Exit(!ok && boxes_.shown.empty() ? 0 : 1);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

}  // namespace
