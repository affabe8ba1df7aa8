// The one reading of a song: for every format that the tool reads, the
// whole song's reading (the waveform's) hands on the very frames that the
// conversion's reading holds, and so the very peaks; and an input that
// cannot be read fails every reader alike, with the conversion's own
// failure, found by that reading.
#include "reading/song_reading.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/pcm_samples.h"
#include "convert/conversion.h"
#include "convert/excerpt_suggestion_reading.h"
#include "os/sound/media_reader_ffmpeg.h"
#include "os/sound/resampler_soxr.h"
#include "reading/waveform_overview.h"
#include "support/riff_builder.h"
#include "support/temp_folder.h"

extern char** environ;

namespace {

struct Libraries {
  os::SoxrResamplerFactory resamplers;
  os::FfmpegMediaReaderFactory readers;
  SoundLibraries Get() { return {.resamplers = resamplers, .mediaReaders = readers}; }
};

const progress::Reporter kQuiet{.progress = {}, .traceLine = {}, .note = {}};

// Runs ffmpeg quietly with `arguments`; whether it succeeded.
bool Ffmpeg(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// 3 s of 44.1 kHz stereo whose channels differ (a tone on the left, a
// fading one on the right), so that a mix or a misplaced frame shows.
void WriteSong(const std::filesystem::path& wav) {
  const std::size_t frames = 3 * 44100;
  const std::vector<std::int16_t> left = riff::Sine16(330, 44100, frames, 0.4);
  const std::vector<std::int16_t> right = riff::Sine16(523, 44100, frames, 0.3);
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i < frames; ++i) {
    samples.push_back(left[i]);
    samples.push_back(static_cast<std::int16_t>(right[i] * static_cast<double>(frames - i) /
                                                static_cast<double>(frames)));
  }
  std::ofstream(wav, std::ios::binary) << riff::Wave16(riff::Pcm(2, 44100, 16), samples);
}

class SongReadingTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<TempFolder>();
    WriteSong(Song());
  }
  static void TearDownTestSuite() { folder_.reset(); }

  static std::filesystem::path Folder() { return folder_->path(); }
  static std::filesystem::path Song() { return Folder() / "song.wav"; }

  Libraries libraries_;

 private:
  static std::unique_ptr<TempFolder> folder_;
};

std::unique_ptr<TempFolder> SongReadingTest::folder_;

const ConversionTarget kTarget{.sampleRate = 44100, .byteLimit = 30 * 44100 * 2, .excerpt = {}};

// What the conversion's reading holds of a song shorter than the excerpt:
// all of it.
PcmData ConversionReading(const std::filesystem::path& input, Libraries& libraries) {
  const std::expected<RoutedSong, ConversionFailure> song = RouteSong(input);
  EXPECT_TRUE(song.has_value());
  if (!song) return {};
  std::expected<PcmData, ConversionFailure> read =
      ReadExcerpt(*song, kTarget, libraries.Get(), kQuiet);
  EXPECT_TRUE(read.has_value());
  return read ? std::move(*read) : PcmData{};
}

struct Peaks {
  std::vector<PeakPair> peaks;
  double secondsPerPeak = 0.0;
};

PeakConsumer Collect(Peaks& into) {
  return [&into](double secondsPerPeak, std::span<const PeakPair> peaks, double) {
    into.secondsPerPeak = secondsPerPeak;
    into.peaks.insert(into.peaks.end(), peaks.begin(), peaks.end());
  };
}

struct FormatCase {
  const char* name;
  const char* file;                  // made from the song's WAV
  std::vector<std::string> options;  // ffmpeg's; none: the WAV itself
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class EveryFormat : public SongReadingTest, public testing::WithParamInterface<FormatCase> {};

// The waveform's reading, in pieces where the stream can be cut, keeps the
// very PCM that the conversion's reading holds, and makes from it the peaks
// that the conversion's PCM gives.
TEST_P(EveryFormat, TheWaveformReadsWhatTheConversionReads) {
  const FormatCase& c = GetParam();
  std::filesystem::path input = Song();
  if (!c.options.empty()) {
    input = Folder() / c.file;
    std::vector<std::string> arguments = {"-i", Song().native()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(input.native());
    ASSERT_TRUE(Ffmpeg(arguments)) << "ffmpeg cannot make " << c.file;
  }
  const PcmData converted = ConversionReading(input, libraries_);
  ASSERT_EQ(converted.heldFrom, 0u);
  ASSERT_EQ(converted.samples.size(), converted.fullSampleBytes) << "the song is held whole";
  ASSERT_GT(converted.fullSampleBytes, std::size_t{2} * 44100 * 4);

  Peaks waveform;
  const std::expected<WaveformSource, ConversionFailure> read =
      DecodeWaveform({.input = input,
                      .outputRate = kTarget.sampleRate,
                      .keepBudget = std::size_t{64} << 20,
                      .cancelled = [] { return false; },
                      .peaks = Collect(waveform),
                      .pieces = {.pieces = 3, .shortestSeconds = 0.0}},
                     libraries_.Get());
  ASSERT_TRUE(read.has_value()) << read.error().why.reason;
  ASSERT_TRUE(read->pcm.has_value());
  EXPECT_EQ(read->pcm->format, converted.format);
  EXPECT_EQ(read->pcm->fullSampleBytes, converted.fullSampleBytes);
  EXPECT_TRUE(read->pcm->samples == converted.samples) << "the frames differ";
  EXPECT_DOUBLE_EQ(read->seconds, static_cast<double>(converted.fullSampleBytes /
                                                      converted.format.blockAlign) /
                                      converted.format.sampleRate);

  // The peaks of the conversion's PCM, worked out here sample by sample:
  // each the lowest and highest of the mono mix over its stretch.
  const os::PcmFormat& format = converted.format;
  const std::size_t frames = converted.samples.size() / format.blockAlign;
  std::vector<float> mono(frames);
  DecodeMono(converted.samples.data(), format, frames, mono.data());
  const std::size_t framesPerPeak = format.sampleRate / kPeaksPerSecond;
  EXPECT_DOUBLE_EQ(waveform.secondsPerPeak,
                   static_cast<double>(framesPerPeak) / format.sampleRate);
  ASSERT_EQ(waveform.peaks.size(), (frames + framesPerPeak - 1) / framesPerPeak);
  for (std::size_t i = 0; i < waveform.peaks.size(); ++i) {
    const auto first = mono.begin() + static_cast<std::ptrdiff_t>(i * framesPerPeak);
    const auto [low, high] = std::minmax_element(
        first, first + static_cast<std::ptrdiff_t>(std::min(framesPerPeak, frames - i * framesPerPeak)));
    ASSERT_EQ(waveform.peaks[i].low, *low) << "peak " << i;
    ASSERT_EQ(waveform.peaks[i].high, *high) << "peak " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EveryFormat,
    testing::Values(
        FormatCase{"Wav", "song.wav", {}},
        FormatCase{"Mp3", "song.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
        FormatCase{"Flac", "song.flac", {"-c:a", "flac"}},
        FormatCase{"AacInM4a", "aac.m4a", {"-c:a", "aac", "-b:a", "128k"}},
        FormatCase{"AlacInM4a", "alac.m4a", {"-c:a", "alac"}},
        FormatCase{"OggVorbis", "song.ogg", {"-c:a", "libvorbis"}},
        FormatCase{"Opus", "song.opus", {"-c:a", "libopus"}},
        FormatCase{"Aiff", "song.aiff", {"-c:a", "pcm_s16be"}},
        FormatCase{"WavPack", "song.wv", {"-c:a", "wavpack"}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

struct FailureCase {
  const char* name;
  const char* file;
  // How the input is made in the test's folder: nothing (missing), "text",
  // "12-bit" (a WAV file of 12-bit samples), or ffmpeg's options.
  std::vector<std::string> make;
  int systemError;  // the reason's errno, where the system gives it
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class Unreadable : public SongReadingTest, public testing::WithParamInterface<FailureCase> {};

// The waveform and the suggestion fail with the very result of the
// conversion (its boxes, its summary with the reason), found by their own
// reading.
TEST_P(Unreadable, FailsEveryReaderWithTheConversionsReason) {
  const FailureCase& c = GetParam();
  const std::filesystem::path input = Folder() / c.file;
  if (c.make == std::vector<std::string>{"text"}) {
    std::ofstream(input) << "just some text, no sound\n";
  } else if (c.make == std::vector<std::string>{"12-bit"}) {
    std::ofstream(input, std::ios::binary)
        << riff::RiffWave(riff::FmtChunk(riff::Pcm(1, 44100, 12)) +
                          riff::Chunk("data", std::string(4000, '\x10')));
  } else if (!c.make.empty()) {
    std::vector<std::string> arguments = c.make;
    arguments.push_back(input.native());
    ASSERT_TRUE(Ffmpeg(arguments)) << "ffmpeg cannot make " << c.file;
  }
  const ConversionRequest request{.input = input,
                                  .output = Folder() / "out.dat",
                                  .profile = LookupModelProfile(u""),
                                  .kind = SoundKind::kUserSound,
                                  .excerpt = {},
                                  .reporter = kQuiet};
  const ConversionResult converted = Convert(request, libraries_.Get());
  ASSERT_EQ(converted.outcome, ConversionOutcome::kFailed);

  Peaks peaks;
  const std::expected<WaveformSource, ConversionFailure> waveform =
      DecodeWaveform({.input = input,
                      .outputRate = request.profile.sampleRate,
                      .keepBudget = std::size_t{64} << 20,
                      .cancelled = [] { return false; },
                      .peaks = Collect(peaks)},
                     libraries_.Get());
  ASSERT_FALSE(waveform.has_value());
  EXPECT_EQ(FailedResult(waveform.error()).messages, converted.messages);
  EXPECT_TRUE(peaks.peaks.empty());
  const os::MessageDetail why =
      waveform.error().boxes.empty() ? waveform.error().why : waveform.error().boxes.front().detail;
  EXPECT_FALSE(why.reason.empty());
  if (c.systemError != 0) {
    EXPECT_EQ(why.systemError, c.systemError) << why.reason;
  }

  const std::expected<suggest::ExcerptSuggestion, ConversionResult> suggested =
      SuggestExcerptFor(request, libraries_.Get());
  ASSERT_FALSE(suggested.has_value());
  EXPECT_EQ(suggested.error().messages, converted.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Unreadable,
    testing::Values(
        FailureCase{"MissingWav", "missing.wav", {}, ENOENT},
        FailureCase{"MissingFlac", "missing.flac", {}, 0},
        FailureCase{"NotASoundFileByItsName", "notes.mid", {"text"}, 0},
        FailureCase{"TextNamedWav", "notes.wav", {"text"}, 0},
        FailureCase{"TextNamedFlac", "notes.flac", {"text"}, 0},
        FailureCase{"NoAudioStreamInM4a", "picture.m4a",
                    {"-f", "lavfi", "-i", "color=c=black:s=16x16:d=1", "-c:v", "mpeg4"}, 0},
        FailureCase{"SixChannelFlac", "surround.flac",
                    {"-f", "lavfi", "-i", "sine=d=1", "-ac", "6", "-c:a", "flac"}, 0},
        FailureCase{"TwelveBitWav", "twelve.wav", {"12-bit"}, 0}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A song without a single sample reads as a song of no length: the window
// says so, and the conversion refuses it for the reason that it has no
// audio.
TEST_F(SongReadingTest, ASongWithoutAudioIsReadAsNoLength) {
  const std::filesystem::path input = Folder() / "empty.wav";
  std::ofstream(input, std::ios::binary)
      << riff::RiffWave(riff::FmtChunk(riff::Pcm(2, 44100, 16)) + riff::Chunk("data", ""));
  Peaks peaks;
  const std::expected<WaveformSource, ConversionFailure> waveform =
      DecodeWaveform({.input = input,
                      .outputRate = 44100,
                      .keepBudget = 1000,
                      .cancelled = [] { return false; },
                      .peaks = Collect(peaks)},
                     libraries_.Get());
  ASSERT_TRUE(waveform.has_value());
  EXPECT_EQ(waveform->seconds, 0.0);
  EXPECT_TRUE(peaks.peaks.empty());
  const ConversionResult converted =
      Convert({.input = input,
               .output = Folder() / "out.dat",
               .profile = LookupModelProfile(u""),
               .kind = SoundKind::kUserSound,
               .excerpt = {},
               .reporter = kQuiet},
              libraries_.Get());
  ASSERT_EQ(converted.outcome, ConversionOutcome::kFailed);
  EXPECT_EQ(converted.messages.back().detail.reason, "no audio");
}

// Standard input is read once, for the conversion: a whole song's reading
// refuses it with the reason, before reading a byte.
TEST_F(SongReadingTest, StandardInputIsNotReadWhole) {
  const std::expected<RoutedSong, ConversionFailure> song = RouteSong(StandardInput{});
  ASSERT_TRUE(song.has_value());
  Peaks peaks;
  PeakMaker maker(Collect(peaks));
  const std::expected<WholeSong, ConversionFailure> read =
      ReadWholeSong(*song, {.listener = maker, .stop = {}, .outputRate = 44100,
                            .pieces = {}, .reporter = kQuiet},
                    libraries_.Get());
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().why.subject, u"standard input");
  EXPECT_FALSE(read.error().why.reason.empty());
}

}  // namespace
