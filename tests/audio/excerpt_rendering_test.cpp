// The conversion of a WAV file into the device's output file: read, convert
// to the model's rate, cut at the kind's limit, written; and every way it
// fails, as data for the front end.
#include "audio/excerpt_rendering.h"

#include <gtest/gtest.h>

#include <cstring>
#include <expected>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "audio/model_profile.h"
#include "audio/wave_file.h"
#include "audio/wave_stream.h"
#include "os/sound/resampler_soxr.h"
#include "os/text/text_encoding.h"
#include "support/riff_builder.h"
#include "support/temp_folder.h"
#include "support/tone_measure.h"

namespace {

using Texts = std::vector<std::u16string>;

std::vector<double> Samples16(const std::string& bytes) {
  std::vector<double> values;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    values.push_back(static_cast<std::int16_t>(b0 | (b1 << 8)) / 32768.0);
  }
  return values;
}

Texts TextsOf(const ConversionFailure& failure) {
  Texts texts;
  for (const os::BoxMessage& box : failure.boxes) texts.push_back(box.text);
  return texts;
}

// The WAV file at `input` converted into `output` for `model` and `kind`.
std::expected<void, ConversionFailure> ConvertWav(const std::string& input,
                                                  const std::string& output,
                                                  std::u16string_view model = u"KM520S",
                                                  SoundKind kind = SoundKind::kUserSound) {
  os::SoxrResamplerFactory resamplers;
  const ModelProfile profile = LookupModelProfile(model);
  const ConversionTarget target{.sampleRate = profile.sampleRate,
                                .byteLimit = OutputByteLimit(profile, kind),
                                .excerpt = {}};
  const progress::Reporter reporter;
  const std::u16string subject = os::PathToUtf16(input);
  const std::expected<PcmData, ConversionFailure> source =
      ReadWaveFile(input, target, resamplers, reporter, subject);
  if (!source) return std::unexpected(source.error());
  return ConvertAndSave(*source, target, {.path = output}, resamplers, reporter, subject);
}

class ConversionRoutinesTest : public testing::Test {
 protected:
  // A WAV file of `seconds` of a 1 kHz sine, 48 kHz stereo 16-bit.
  std::string WriteStereoSine(const std::string& name, int seconds) {
    const std::string path = folder_.File(name);
    WriteFile(path, riff::Wave16(riff::Pcm(2, 48000, 16),
                                 riff::Sine16(1000, 48000, 48000 * seconds, 0.5, 2)));
    return path;
  }

  TempFolder folder_;
};

struct OutputCase {
  const char* name;
  std::u16string model;
  SoundKind kind;
  int seconds;
  std::size_t bytes;
  double rate;
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class ConvertWavFileOutputTest : public ConversionRoutinesTest,
                                 public testing::WithParamInterface<OutputCase> {};

TEST_P(ConvertWavFileOutputTest, WritesTheModelsRateCutAtItsLimit) {
  const std::string input = WriteStereoSine("in.wav", GetParam().seconds);
  const std::string output = folder_.File("out.dat");
  ASSERT_TRUE(ConvertWav(input, output, GetParam().model, GetParam().kind).has_value());
  const std::string written = ReadFile(output);
  ASSERT_EQ(written.size(), GetParam().bytes);
  // The written sound is the input's sine at the model's rate, sample for
  // sample (the input holds it rounded to 16 bits of full scale 32767).
  const KnownTone sine{.frequency = 1000, .amplitude = 0.5 * 32767 / 32768};
  EXPECT_GE(SignalToNoiseDb(Samples16(written), GetParam().rate, sine), 80);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ConvertWavFileOutputTest,
    testing::Values(
        OutputCase{"Kiru413pUserSound", u"KIRU413P", SoundKind::kUserSound, 60, 1920000, 32000},
        OutputCase{"Km520sOpening", u"KM520S", SoundKind::kOpening, 60, 882000, 44100},
        OutputCase{"ShortSoundIsWhole", u"KM520S", SoundKind::kUserSound, 5, 441000, 44100}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST_F(ConversionRoutinesTest, SoundAlreadyInTheTargetFormatIsWrittenUnchanged) {
  const auto samples = riff::Sine16(440, 32000, 32000, 0.9);
  const std::string input = folder_.File("in.wav");
  WriteFile(input, riff::Wave16(riff::Pcm(1, 32000, 16), samples));
  ASSERT_TRUE(ConvertWav(input, folder_.File("out.dat"), u"KIRU513P").has_value());
  EXPECT_EQ(ReadFile(folder_.File("out.dat")), riff::Pcm16(samples));
}

TEST_F(ConversionRoutinesTest, JapanesePathsOpen) {
  const std::string input = folder_.File("曲.wav");
  WriteFile(input, riff::Wave16(riff::Pcm(1, 8000, 16), riff::Sine16(500, 8000, 800, 0.5)));
  ASSERT_TRUE(ConvertWav(input, folder_.File("出力.dat")).has_value());
  EXPECT_EQ(ReadFile(folder_.File("出力.dat")).size(), 2u * 4410);
}

TEST_F(ConversionRoutinesTest, MissingInputCannotBeOpened) {
  const std::string input = folder_.File("none.wav");
  const std::expected<void, ConversionFailure> converted =
      ConvertWav(input, folder_.File("out.dat"));
  ASSERT_FALSE(converted.has_value());
  EXPECT_EQ(TextsOf(converted.error()), Texts{u"ファイルが開けません"});
  const os::BoxMessage& box = converted.error().boxes.at(0);
  EXPECT_FALSE(box.ownedByFrontEnd);
  EXPECT_EQ(box.detail.ToText(), input + ": open: No such file or directory");
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{});
}

TEST_F(ConversionRoutinesTest, UnwritableOutputLeavesNothingBehind) {
  const std::string input = WriteStereoSine("in.wav", 1);
  const std::expected<void, ConversionFailure> converted =
      ConvertWav(input, folder_.File("missing/out.dat"));
  ASSERT_FALSE(converted.has_value());
  EXPECT_EQ(TextsOf(converted.error()), Texts{u"保存ファイルが開けません"});
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"in.wav"});
}

TEST_F(ConversionRoutinesTest, FailedLoadLeavesTheOldOutputAlone) {
  const std::string input = folder_.File("float.wav");
  WriteFile(input, riff::RiffWave(riff::FmtChunk({.formatTag = 3, .channels = 1,
                                                  .samplesPerSec = 44100, .avgBytesPerSec = 176400,
                                                  .blockAlign = 4, .bitsPerSample = 32}) +
                                  riff::Chunk("data", std::string(400, '\0'))));
  const std::string output = folder_.File("usersound.dat");
  WriteFile(output, "previous");
  const std::expected<void, ConversionFailure> converted = ConvertWav(input, output);
  ASSERT_FALSE(converted.has_value());
  EXPECT_EQ(TextsOf(converted.error()), Texts{u"取り扱えないファイル形式です"});
  EXPECT_EQ(ReadFile(output), "previous");
}

// ----- A "data" chunk cut short -----

struct CutShortCase {
  const char* name;
  riff::Format format;
  std::size_t presentFrames;  // and one byte more
  std::size_t declaredFrames;
  std::u16string model;
  SoundKind kind;
  bool endsSilent;  // the output ends past the present frames
};

void PrintTo(const CutShortCase& c, std::ostream* out) { *out << c.name; }

class CutShortDataTest : public ConversionRoutinesTest,
                         public testing::WithParamInterface<CutShortCase> {};

// A file whose "data" chunk declares more than the file holds is as long as
// declared, up to the kind's limit: it converts exactly as the file that
// holds silence in place of what is missing, from a file and from a pipe.
TEST_P(CutShortDataTest, ConvertsAsIfTheMissingBytesWereSilence) {
  const CutShortCase& c = GetParam();
  std::string present(c.presentFrames * c.format.blockAlign + 1, '\0');
  std::uint32_t state = 7;
  for (char& byte : present) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  const std::size_t declared = c.declaredFrames * c.format.blockAlign;
  const char silence = c.format.bitsPerSample == 8 ? '\x80' : '\0';
  const std::string cut = folder_.File("cut.wav");
  WriteFile(cut, riff::RiffWave(riff::FmtChunk(c.format) +
                                riff::ChunkHeader("data", static_cast<std::uint32_t>(declared)) +
                                present));
  const std::string whole = folder_.File("whole.wav");
  const std::string missing(declared - present.size(), silence);
  WriteFile(whole, riff::RiffWave(riff::FmtChunk(c.format) + riff::Chunk("data", present + missing)));
  ASSERT_TRUE(ConvertWav(cut, folder_.File("cut.dat"), c.model, c.kind).has_value());
  ASSERT_TRUE(ConvertWav(whole, folder_.File("whole.dat"), c.model, c.kind).has_value());
  const std::string written = ReadFile(folder_.File("cut.dat"));

  const ModelProfile profile = LookupModelProfile(c.model);
  const std::uint64_t frames = *os::ResampledLength(
      {.inputRate = c.format.samplesPerSec, .outputRate = profile.sampleRate}, c.declaredFrames);
  EXPECT_EQ(written.size(), std::min<std::uint64_t>(2 * frames, OutputByteLimit(profile, c.kind)));
  EXPECT_TRUE(written == ReadFile(folder_.File("whole.dat")));
  if (c.endsSilent) {
    EXPECT_EQ(written.substr(written.size() - 1000), std::string(1000, '\0'));
  }

  os::SoxrResamplerFactory resamplers;
  const ConversionTarget target{.sampleRate = profile.sampleRate,
                                .byteLimit = OutputByteLimit(profile, c.kind),
                                .excerpt = {}};
  const progress::Reporter reporter;
  std::istringstream pipe(ReadFile(cut));
  const std::expected<PcmData, ConversionFailure> piped =
      ReadWaveStream(pipe, target, resamplers, u"standard input");
  ASSERT_TRUE(piped.has_value());
  ASSERT_TRUE(ConvertAndSave(*piped, target, {.path = folder_.File("piped.dat")}, resamplers, reporter,
                             u"standard input")
                  .has_value());
  EXPECT_TRUE(ReadFile(folder_.File("piped.dat")) == written) << "through a pipe";
}

INSTANTIATE_TEST_SUITE_P(
    Files, CutShortDataTest,
    testing::Values(
        CutShortCase{"DeclaredLengthShorterThanTheLimit", riff::Pcm(2, 24000, 16), 2500, 4800,
                     u"KM520S", SoundKind::kUserSound, true},
        CutShortCase{"EightBitSilence", riff::Pcm(1, 22050, 8), 1000, 22050, u"KIRU413P",
                     SoundKind::kUserSound, true},
        CutShortCase{"CutBeforeTheLimitDeclaredPastIt", riff::Pcm(1, 8000, 16), 8000 * 5,
                     8000 * 60, u"KM520S", SoundKind::kOpening, true},
        CutShortCase{"CutPastTheLimit", riff::Pcm(1, 8000, 16), 8000 * 15, 8000 * 60, u"KM520S",
                     SoundKind::kOpening, false}),
    [](const testing::TestParamInfo<CutShortCase>& info) { return std::string(info.param.name); });

// ----- A "data" chunk whose writer did not know its length -----

// What a writer of a stream of unknown length puts before the samples.
struct StreamedCase {
  const char* name;
  riff::Format format;
  std::string before;  // chunks between "fmt " and "data"
  std::uint32_t declared;
};

void PrintTo(const StreamedCase& c, std::ostream* out) { *out << c.name; }

class StreamedDataTest : public ConversionRoutinesTest,
                         public testing::WithParamInterface<StreamedCase> {
 protected:
  // `image` rendered for KM520S's user sound with `excerpt`, loaded from a
  // file or read forward as from a pipe: the samples, or the failure's
  // detail.
  std::string Rendered(const std::string& image, const ExcerptOptions& excerpt, bool pipe) {
    os::SoxrResamplerFactory resamplers;
    const ConversionTarget target{.sampleRate = 44100, .byteLimit = 2646000, .excerpt = excerpt};
    const std::string path = folder_.File("in.wav");
    WriteFile(path, image);
    std::istringstream stream(image);
    const std::expected<PcmData, ConversionFailure> source =
        pipe ? ReadWaveStream(stream, target, resamplers, u"in.wav")
             : ReadWaveFile(path, target, resamplers, {}, u"in.wav");
    if (!source) return "load failed";
    const std::expected<RenderedExcerpt, ConversionFailure> rendered =
        RenderExcerpt(*source, target, resamplers, u"in.wav");
    if (!rendered) return rendered.error().why.ToText();
    return {rendered->samples.begin(), rendered->samples.end()};
  }
};

// Two seconds and one byte (an odd size, a frame begun): from a file and
// from a pipe the sound ends where the stream does, as the same sound with
// its true size does; a fade-out ends at 0 there, and a start after it is
// refused with that end.
TEST_P(StreamedDataTest, ConvertsAsTheSameSoundWithItsTrueSize) {
  const StreamedCase& c = GetParam();
  std::string samples(2 * c.format.samplesPerSec * c.format.blockAlign + 1, '\0');
  std::uint32_t state = 11;
  for (char& byte : samples) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  const std::string head = riff::FmtChunk(c.format) + c.before;
  const std::string streamed = riff::RiffWave(head + riff::ChunkHeader("data", c.declared) + samples);
  const std::string trueSize = riff::RiffWave(head + riff::Chunk("data", samples));
  const struct {
    const char* name;
    double start;
    double fadeOut;
  } excerpts[] = {{"whole", 0.0, 0.0},
                  {"fade-out", 0.0, 1.0},
                  {"late start and fade-out", 1.5, 0.25},
                  {"start after the end", 2.5, 0.0}};
  for (const auto& [name, start, fadeOut] : excerpts) {
    SCOPED_TRACE(name);
    const ExcerptOptions excerpt{
        .startSeconds = start, .fadeInSeconds = 0.0, .fadeOutSeconds = fadeOut, .loudness = {}};
    const std::string expected = Rendered(trueSize, excerpt, false);
    for (const bool pipe : {false, true}) {
      SCOPED_TRACE(pipe ? "pipe" : "file");
      EXPECT_TRUE(Rendered(streamed, excerpt, pipe) == expected);
    }
    if (start > 2.0) {
      // The end is 2 s, or a frame more where the odd byte is one.
      EXPECT_TRUE(expected.starts_with(
          "in.wav: start: the start 0:02.500 lies at or after the end of the input at 0:02.000"))
          << expected;
      continue;
    }
    EXPECT_NEAR(static_cast<double>(expected.size()) / 2 / 44100, 2.0 - start, 0.001);
    if (fadeOut > 0.0) {
      EXPECT_EQ(expected.substr(expected.size() - 2), std::string(2, '\0'));
    }
  }
}

// What FFmpeg writes between "fmt " and "data".
const std::string kFfmpegList =
    riff::Chunk("LIST", "INFO" + riff::Chunk("ISFT", std::string("Lavf59.27.100") + '\0'));

INSTANTIATE_TEST_SUITE_P(
    Writers, StreamedDataTest,
    testing::Values(
        StreamedCase{"FfmpegStereo16", riff::Pcm(2, 44100, 16), kFfmpegList, 0xFFFFFFFF},
        StreamedCase{"FfmpegUnsigned8", riff::Pcm(1, 22050, 8), kFfmpegList, 0xFFFFFFFF},
        StreamedCase{"SoxMono16", riff::Pcm(1, 32000, 16), "", 0x7FFFF000},
        StreamedCase{"SoxPassingOnFfmpeg", riff::Pcm(2, 48000, 16), "", 0xFFFFFFFE},
        StreamedCase{"Arecord24BitThreeChannels", riff::Pcm(3, 44100, 24), "", 0x80000000},
        StreamedCase{"ZeroSize8BitStereo", riff::Pcm(2, 8000, 8), "", 0}),
    [](const testing::TestParamInfo<StreamedCase>& info) { return std::string(info.param.name); });

struct NoAudioCase {
  const char* name;
  std::string wave;    // the input file
  std::string reason;  // the failure's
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
  const std::expected<void, ConversionFailure> converted = ConvertWav(input, output);
  ASSERT_FALSE(converted.has_value());
  EXPECT_TRUE(converted.error().boxes.empty());
  EXPECT_EQ(converted.error().why.ToText(), input + ": " + GetParam().reason);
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
        // A second declared, none of it in the file: silence alone is no sound.
        NoAudioCase{"DataChunkOfWhichNothingIsThere",
                    riff::RiffWave(riff::FmtChunk(riff::Pcm(2, 44100, 16)) +
                                   riff::ChunkHeader("data", 176400)),
                    "no audio"},
        // A stream of unknown length that ended before its first byte.
        NoAudioCase{"DataOfNoLengthWithNothingAfterIt",
                    riff::RiffWave(riff::FmtChunk(riff::Pcm(2, 44100, 16)) +
                                   riff::ChunkHeader("data", 0xFFFFFFFF)),
                    "no audio"},
        // Four frames at 1 MHz make a fifth of a frame at 44.1 kHz.
        NoAudioCase{"ShorterThanOneOutputSample",
                    riff::Wave16(riff::Pcm(1, 1000000, 16), {100, 200, 300, 400}),
                    "no audio: the input is shorter than one sample at 44100 Hz"}),
    [](const testing::TestParamInfo<NoAudioCase>& info) { return std::string(info.param.name); });

}  // namespace
