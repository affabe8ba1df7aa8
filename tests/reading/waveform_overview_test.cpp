// The excerpt window's reading of the whole input: its peaks, the input it
// keeps for previews, the song's features for the suggestion, the failures
// it reports; and the preview's render, which must give the very bytes that
// the conversion writes.
#include "reading/waveform_overview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion.h"
#include "convert/excerpt_suggestion_reading.h"
#include "convert/song_features_listener.h"
#include "os/sound/media_reader_ffmpeg.h"
#include "os/sound/resampler_soxr.h"
#include "support/riff_builder.h"
#include "support/temp_folder.h"

namespace {

const std::filesystem::path kData = SONVEXA_TEST_DATA_DIR;

struct Libraries {
  os::SoxrResamplerFactory resamplers;
  os::FfmpegMediaReaderFactory readers;
  SoundLibraries Get() { return {.resamplers = resamplers, .mediaReaders = readers}; }
};

struct Decoded {
  std::expected<WaveformSource, ConversionFailure> source;
  std::vector<PeakPair> peaks;
  double secondsPerPeak = 0.0;
  suggest::SongFeatures features;  // read beside the peaks, as the window reads them
};

Decoded Decode(const std::filesystem::path& input, std::size_t keepBudget, Libraries& libraries,
               const PieceLimits& pieces = MachinePieceLimits(),
               std::set<std::thread::id>* askingThreads = nullptr) {
  Decoded decoded;
  std::mutex mutex;
  SongFeaturesListener features;
  const WaveformDecoding decoding{
      .input = input,
      .outputRate = 44100,
      .keepBudget = keepBudget,
      .cancelled =
          [&] {
            if (askingThreads) {
              const std::lock_guard lock(mutex);
              askingThreads->insert(std::this_thread::get_id());
            }
            return false;
          },
      .peaks = [&decoded](double secondsPerPeak, std::span<const PeakPair> peaks, double) {
        decoded.secondsPerPeak = secondsPerPeak;
        decoded.peaks.insert(decoded.peaks.end(), peaks.begin(), peaks.end());
      },
      .listeners = {&features},
      .pieces = pieces};
  decoded.source = DecodeWaveform(decoding, libraries.Get());
  if (decoded.source) decoded.features = std::move(features).Features();
  return decoded;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

ConversionRequest Request(const std::filesystem::path& input, const std::filesystem::path& output,
                          const ExcerptOptions& excerpt) {
  return {.input = input,
          .output = output,
          .profile = LookupModelProfile(u""),
          .kind = SoundKind::kUserSound,
          .excerpt = excerpt,
          .reporter = {.progress = {}, .traceLine = {}, .note = {}}};
}

// A WAV file of 16-bit stereo at 44.1 kHz: `silent` seconds of silence, then
// `loud` seconds of a 440 Hz sine at half scale.
void WriteSilenceThenTone(const std::filesystem::path& path, double silent, double loud) {
  const auto silentFrames = static_cast<std::size_t>(silent * 44100);
  std::vector<std::int16_t> samples(silentFrames * 2, 0);
  const std::vector<std::int16_t> tone =
      riff::Sine16(440, 44100, static_cast<std::size_t>(loud * 44100), 0.5, 2);
  samples.insert(samples.end(), tone.begin(), tone.end());
  std::ofstream(path, std::ios::binary) << riff::Wave16(riff::Pcm(2, 44100, 16), samples);
}

// Features equal to the last bit.
void ExpectSameFeatures(const suggest::SongFeatures& a, const suggest::SongFeatures& b) {
  EXPECT_EQ(a.frames, b.frames);
  EXPECT_EQ(a.firstSound, b.firstSound);
  EXPECT_TRUE(a.chroma == b.chroma) << "the chroma differs";
  EXPECT_TRUE(a.energy == b.energy) << "the energy differs";
  EXPECT_TRUE(a.flux == b.flux) << "the flux differs";
}

struct RenderCase {
  const char* name;
  const char* input;  // under tests/data
  ExcerptOptions excerpt;
};

class PreviewRender : public testing::TestWithParam<RenderCase> {};

// The file that 変換する writes, the render of the decoded input that the
// window kept, and the render from the file that the window falls back on:
// the same bytes.
TEST_P(PreviewRender, GivesTheBytesThatTheFileGets) {
  Libraries libraries;
  TempFolder folder;
  const std::filesystem::path input = kData / GetParam().input;
  const std::filesystem::path output = folder.path() / "usersound.dat";
  const ConversionRequest request = Request(input, output, GetParam().excerpt);
  ASSERT_EQ(Convert(request, libraries.Get()).outcome, ConversionOutcome::kWritten);
  const std::vector<std::uint8_t> written = ReadBytes(output);
  ASSERT_FALSE(written.empty());

  const Decoded decoded = Decode(input, std::size_t{64} << 20, libraries);
  ASSERT_TRUE(decoded.source.has_value());
  ASSERT_TRUE(decoded.source->pcm.has_value());
  const std::expected<RenderedExcerpt, ConversionFailure> kept = RenderExcerpt(
      *decoded.source->pcm, TargetOf(request), libraries.resamplers, u"input");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->samples, written);
  EXPECT_EQ(kept->loudness.has_value(), GetParam().excerpt.loudness.has_value());

  const std::expected<RenderedExcerpt, ConversionResult> fromFile =
      RenderRequest(request, libraries.Get());
  ASSERT_TRUE(fromFile.has_value());
  EXPECT_EQ(fromFile->samples, written);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PreviewRender,
    testing::Values(
        RenderCase{"wav_plain", "wav/s16_stereo_44100_ffmpeg.wav", {}},
        RenderCase{"wav_24bit_start_fades_loudness",
                   "wav/s24_stereo_48000.wav",
                   {.startSeconds = 0.05, .fadeInSeconds = 0.02, .fadeOutSeconds = 0.05,
                    .loudness = -14.0}},
        RenderCase{"wav_8bit_start", "wav/u8_mono_8000.wav", {.startSeconds = 0.01, .loudness = std::nullopt}},
        RenderCase{"wav_cut_short_fade_out", "wav/s16_stereo_24000_truncated.wav",
                   {.fadeOutSeconds = 0.05, .loudness = std::nullopt}},
        RenderCase{"mp3_start_fade_out_loudness",
                   "mp3/cbr_44k_stereo.mp3",
                   {.startSeconds = 0.5, .fadeOutSeconds = 0.5, .loudness = -14.0}},
        RenderCase{"mp3_22k_mono_fade_in", "mp3/mpeg2_22k_mono.mp3", {.fadeInSeconds = 0.3, .loudness = std::nullopt}}),
    [](const testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

// The peaks show where the sound is, at the same resolution whether the
// input is kept or read a window at a time, and cover the input's length.
TEST(WaveformOverview, PeaksFollowTheSoundWhetherKeptOrNot) {
  Libraries libraries;
  TempFolder folder;
  const std::filesystem::path input = folder.path() / "song.wav";
  // 30 s of 44.1 kHz stereo: several of the windows that a large file is
  // read in.
  WriteSilenceThenTone(input, 10.0, 20.0);
  const Decoded kept = Decode(input, std::size_t{64} << 20, libraries);
  const Decoded windowed = Decode(input, 0, libraries);
  ASSERT_TRUE(kept.source.has_value());
  ASSERT_TRUE(windowed.source.has_value());
  EXPECT_TRUE(kept.source->pcm.has_value());
  EXPECT_FALSE(windowed.source->pcm.has_value());
  EXPECT_DOUBLE_EQ(kept.source->seconds, 30.0);
  EXPECT_DOUBLE_EQ(windowed.source->seconds, 30.0);

  ASSERT_EQ(kept.peaks.size(), windowed.peaks.size());
  for (std::size_t i = 0; i < kept.peaks.size(); ++i) {
    ASSERT_EQ(kept.peaks[i].low, windowed.peaks[i].low) << i;
    ASSERT_EQ(kept.peaks[i].high, windowed.peaks[i].high) << i;
  }
  EXPECT_NEAR(kept.peaks.size() * kept.secondsPerPeak, 30.0, kept.secondsPerPeak);
  const std::size_t toneStart = static_cast<std::size_t>(10.0 / kept.secondsPerPeak);
  for (std::size_t i = 0; i < toneStart; ++i) {
    ASSERT_EQ(kept.peaks[i].low, 0.0f) << i;
    ASSERT_EQ(kept.peaks[i].high, 0.0f) << i;
  }
  for (std::size_t i = toneStart + 1; i < kept.peaks.size(); ++i) {
    ASSERT_NEAR(kept.peaks[i].high, 0.5, 0.01) << i;
    ASSERT_NEAR(kept.peaks[i].low, -0.5, 0.01) << i;
  }
}

// A file whose "data" chunk declares far more than it holds is as long as
// the chunk says, silent after what it holds, as the conversion reads it;
// the silence costs neither time nor memory beyond its peaks.
TEST(WaveformOverview, ADataChunkCutShortIsSilentToItsDeclaredEnd) {
  Libraries libraries;
  TempFolder folder;
  const std::filesystem::path input = folder.path() / "cut.wav";
  const std::vector<std::int16_t> tone = riff::Sine16(440, 44100, 44100, 0.5, 2);
  const std::uint32_t declared = 0x7F000000;
  std::ofstream(input, std::ios::binary)
      << riff::RiffWave(riff::FmtChunk(riff::Pcm(2, 44100, 16)) +
                        riff::ChunkHeader("data", declared) + riff::Pcm16(tone));
  for (const std::size_t budget : {std::size_t{0}, std::size_t{64} << 20}) {
    const Decoded decoded = Decode(input, budget, libraries);
    ASSERT_TRUE(decoded.source.has_value());
    EXPECT_DOUBLE_EQ(decoded.source->seconds, static_cast<double>(declared / 4) / 44100);
    EXPECT_FALSE(decoded.source->pcm.has_value());
    EXPECT_NEAR(decoded.peaks.size() * decoded.secondsPerPeak, decoded.source->seconds,
                decoded.secondsPerPeak);
    EXPECT_NEAR(decoded.peaks[100].high, 0.5, 0.01);
    EXPECT_EQ(decoded.peaks[1000].high, 0.0f);
    EXPECT_EQ(decoded.peaks.back().low, 0.0f);
  }
}

// A file written as a stream, whose "data" chunk declares no length or a
// writer's guess, is as long as the sound it holds: the window shows its
// real end, and keeps it whole where it fits.
TEST(WaveformOverview, AStreamedWavIsAsLongAsItsSound) {
  Libraries libraries;
  TempFolder folder;
  const std::filesystem::path input = folder.path() / "streamed.wav";
  const std::vector<std::int16_t> tone = riff::Sine16(440, 44100, 2 * 44100, 0.5, 2);
  for (const std::uint32_t declared : {0xFFFFFFFFu, 0u, 0x7FFFF000u}) {
    std::ofstream(input, std::ios::binary)
        << riff::RiffWave(riff::FmtChunk(riff::Pcm(2, 44100, 16)) +
                          riff::ChunkHeader("data", declared) + riff::Pcm16(tone));
    for (const std::size_t budget : {std::size_t{0}, std::size_t{64} << 20}) {
      SCOPED_TRACE(testing::Message() << declared << ", budget " << budget);
      const Decoded decoded = Decode(input, budget, libraries);
      ASSERT_TRUE(decoded.source.has_value());
      EXPECT_DOUBLE_EQ(decoded.source->seconds, 2.0);
      EXPECT_EQ(decoded.source->pcm.has_value(), budget != 0);
      if (decoded.source->pcm) {
        EXPECT_EQ(decoded.source->pcm->fullSampleBytes, tone.size() * 2);
      }
      EXPECT_NEAR(decoded.peaks.size() * decoded.secondsPerPeak, 2.0, decoded.secondsPerPeak);
      EXPECT_NEAR(decoded.peaks.back().high, 0.5, 0.01);
    }
  }
}

// The features that the window reads with the waveform give the suggestion
// that the command line's --start auto reads from the same file: past a
// leading silence, through a "data" chunk cut short, whether the input is
// kept or read a window at a time, and of an MP3 file decoded in pieces.
TEST(WaveformOverview, TheFeaturesGiveTheCommandLinesSuggestion) {
  Libraries libraries;
  TempFolder folder;
  const std::filesystem::path late = folder.path() / "late.wav";
  WriteSilenceThenTone(late, 4.5, 40.0);
  const std::filesystem::path cut = folder.path() / "cut.wav";
  std::vector<std::int16_t> held(2 * 44100 * 2, 0);
  const std::vector<std::int16_t> tone = riff::Sine16(440, 44100, 3 * 44100, 0.5, 2);
  held.insert(held.end(), tone.begin(), tone.end());
  std::ofstream(cut, std::ios::binary)
      << riff::RiffWave(riff::FmtChunk(riff::Pcm(2, 44100, 16)) +
                        riff::ChunkHeader("data", 60 * 44100 * 4) + riff::Pcm16(held));
  for (const std::filesystem::path& input :
       {late, cut, kData / "mp3_pieces/joint_stereo_44k.mp3"}) {
    const std::expected<suggest::ExcerptSuggestion, ConversionResult> expected =
        SuggestExcerptFor(Request(input, folder.path() / "out.dat", {}), libraries.Get());
    ASSERT_TRUE(expected.has_value()) << input;
    // Made to start late; the MP3 file sounds from its start.
    if (input.extension() == ".wav") {
      EXPECT_GE(expected->startSeconds, 2.0) << input;
    }
    for (const std::size_t budget : {std::size_t{0}, std::size_t{64} << 20}) {
      SCOPED_TRACE(testing::Message() << input << ", budget " << budget);
      const Decoded decoded =
          Decode(input, budget, libraries, {.pieces = 3, .shortestSeconds = 0.0});
      ASSERT_TRUE(decoded.source.has_value());
      const suggest::ExcerptSuggestion suggestion =
          suggest::SuggestExcerpt(decoded.features, 30.0);
      EXPECT_EQ(suggestion.startSeconds, expected->startSeconds);
      EXPECT_EQ(suggestion.kind, expected->kind);
      EXPECT_EQ(suggestion.why, expected->why);
      EXPECT_EQ(suggestion.timesHeard, expected->timesHeard);
    }
  }
}

// An MP3 longer than the budget is decoded whole for its peaks, and not kept.
TEST(WaveformOverview, AnInputOverTheBudgetIsNotKept) {
  Libraries libraries;
  const Decoded decoded = Decode(kData / "mp3/cbr_44k_stereo.mp3", 1000, libraries);
  ASSERT_TRUE(decoded.source.has_value());
  EXPECT_FALSE(decoded.source->pcm.has_value());
  EXPECT_NEAR(decoded.source->seconds, 2.0, 0.05);
  EXPECT_NEAR(decoded.peaks.size() * decoded.secondsPerPeak, decoded.source->seconds,
              decoded.secondsPerPeak);
}

// An input that cannot be read fails with the very result of its
// conversion: the same boxes, the same summary.
TEST(WaveformOverview, AFailureIsTheConversionsResult) {
  Libraries libraries;
  TempFolder folder;
  for (const char* name : {"notes.wav", "notes.mp3", "missing.wav", "missing.mp3"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path input = folder.path() / name;
    if (std::string(name).starts_with("notes")) {
      std::ofstream(input) << "just some text, no sound\n";
    }
    const Decoded decoded = Decode(input, std::size_t{64} << 20, libraries);
    ASSERT_FALSE(decoded.source.has_value());
    const ConversionResult converted =
        Convert(Request(input, folder.path() / "out.dat", {}), libraries.Get());
    EXPECT_EQ(FailedResult(decoded.source.error()).messages, converted.messages);
    EXPECT_TRUE(decoded.peaks.empty());
  }
}

std::vector<std::uint8_t> Damaged(std::vector<std::uint8_t> bytes, std::size_t at,
                                   std::size_t length, std::uint8_t value) {
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length, value);
  return bytes;
}

// Where the further pieces of `input` start, in bytes of its decoded audio,
// as the decoding in `pieces` tells a watch; empty when they were given up.
std::vector<std::uint64_t> PieceStarts(const std::filesystem::path& input, unsigned pieces) {
  os::MediaReaderOpening reader = os::OpenFfmpegMediaReader(input);
  EXPECT_TRUE(reader);
  const std::expected<os::PcmLayout, os::MediaError> layout = (*reader)->OpenFirstAudioStream();
  EXPECT_TRUE(layout);
  std::mutex mutex;
  std::vector<std::uint64_t> starts(pieces, UINT64_MAX);
  bool restarted = false;
  const DecodingWatch watch{.frames =
                                [&](const CountedFrames& counted) {
                                  const std::lock_guard lock(mutex);
                                  starts[counted.piece] =
                                      std::min(starts[counted.piece], counted.at);
                                },
                            .stop = {},
                            .restart = [&] { restarted = true; }};
  const std::expected<DecodedAudio, os::MediaError> decoded = DecodeOpenedAudioInPieces(
      **reader, *layout, kNothingHeld, [&] { return os::OpenFfmpegMediaReader(input); },
      {.progress = {}, .traceLine = {}, .note = {}}, {.pieces = pieces, .shortestSeconds = 0.0},
      watch);
  EXPECT_TRUE(decoded);
  if (restarted || !decoded || decoded->pieces != pieces) return {};
  return {starts.begin() + 1, starts.end()};
}

// What the overview of an MP3 file in pieces is checked on.
enum class Budget { kAmple, kExactly, kOneByteShort, kNone };

struct PiecesCase {
  const char* name;
  std::string input;  // under tests/data, or a damaged copy's name
  Budget budget;
  // Whether the pieces are joined, or one reader decodes it afresh.
  bool joined;
};

void PrintTo(const PiecesCase& c, std::ostream* out) { *out << c.name; }

class WaveformInPieces : public testing::TestWithParam<PiecesCase> {};

// The first frame of the stream's only frame pattern in joint_stereo_44k.mp3
// (44.1 kHz, 128 kbit/s), frame by frame.
std::vector<std::size_t> FrameStarts(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xFB && (bytes[i + 2] & 0xFD) == 0x90) {
      starts.push_back(i);
      i += 400;
    }
  }
  return starts;
}

// Decoded in pieces on several cores, an MP3 file gives the overview that one
// reader gives: the same peaks, length and kept input, where a piece starts
// inside a peak, where the pieces are given up, and at the budget's edge.
TEST_P(WaveformInPieces, GivesWhatOneReaderGives) {
  const PiecesCase& c = GetParam();
  Libraries libraries;
  TempFolder folder;
  std::filesystem::path input = kData / c.input;
  if (c.input.starts_with("damaged:")) {
    // A frame early in the first piece whose side information is garbled:
    // its packet gives no audio, so the further pieces' times place them a
    // frame late.
    const std::vector<std::uint8_t> clean = ReadBytes(kData / "mp3_pieces/joint_stereo_44k.mp3");
    const std::vector<std::size_t> frames = FrameStarts(clean);
    ASSERT_GT(frames.size(), 20u);
    input = folder.path() / "damaged.mp3";
    const std::vector<std::uint8_t> damaged = Damaged(clean, frames[10] + 4, 32, 0x55);
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()),
               static_cast<std::streamsize>(damaged.size()));
  }
  const Decoded whole = Decode(input, std::size_t{64} << 20, libraries, {.pieces = 1});
  ASSERT_TRUE(whole.source.has_value());
  const std::size_t bytes = static_cast<std::size_t>(
      std::llround(whole.source->seconds * whole.source->pcm->format.sampleRate)) *
      whole.source->pcm->format.blockAlign;
  ASSERT_EQ(bytes, whole.source->pcm->fullSampleBytes);
  const std::size_t budget = c.budget == Budget::kAmple       ? std::size_t{64} << 20
                             : c.budget == Budget::kExactly    ? bytes
                             : c.budget == Budget::kOneByteShort ? bytes - 1
                                                                 : 0;
  const std::size_t cell = std::size_t{whole.source->pcm->format.sampleRate / kPeaksPerSecond} *
                           whole.source->pcm->format.blockAlign;

  bool startsInsideAPeak = false;
  for (const unsigned pieces : {2u, 3u, 4u}) {
    SCOPED_TRACE(std::to_string(pieces) + " pieces");
    const std::vector<std::uint64_t> starts = PieceStarts(input, pieces);
    EXPECT_EQ(!starts.empty(), c.joined);
    for (const std::uint64_t start : starts) startsInsideAPeak |= start % cell != 0;

    const Decoded once = Decode(input, budget, libraries, {.pieces = 1});
    std::set<std::thread::id> threads;
    const Decoded inPieces =
        Decode(input, budget, libraries, {.pieces = pieces, .shortestSeconds = 0.0}, &threads);
    EXPECT_EQ(threads.size(), pieces) << "the pieces ran on threads of their own";
    ASSERT_TRUE(once.source.has_value());
    ASSERT_TRUE(inPieces.source.has_value());
    EXPECT_EQ(inPieces.source->seconds, once.source->seconds);
    EXPECT_EQ(inPieces.secondsPerPeak, once.secondsPerPeak);
    ASSERT_EQ(inPieces.peaks.size(), once.peaks.size());
    for (std::size_t i = 0; i < once.peaks.size(); ++i) {
      ASSERT_EQ(inPieces.peaks[i].low, once.peaks[i].low) << "peak " << i;
      ASSERT_EQ(inPieces.peaks[i].high, once.peaks[i].high) << "peak " << i;
    }
    ExpectSameFeatures(inPieces.features, once.features);
    EXPECT_EQ(once.source->pcm.has_value(), c.budget == Budget::kAmple || c.budget == Budget::kExactly);
    ASSERT_EQ(inPieces.source->pcm.has_value(), once.source->pcm.has_value());
    if (once.source->pcm) {
      EXPECT_TRUE(inPieces.source->pcm->samples == once.source->pcm->samples)
          << "the kept input differs";
      EXPECT_EQ(inPieces.source->pcm->fullSampleBytes, once.source->pcm->fullSampleBytes);
    }
  }
  if (c.joined && c.budget == Budget::kAmple) {
    EXPECT_TRUE(startsInsideAPeak) << "no piece starts inside a peak: the merge is not tried";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, WaveformInPieces,
    testing::Values(
        PiecesCase{"JointStereo44k", "mp3_pieces/joint_stereo_44k.mp3", Budget::kAmple, true},
        PiecesCase{"Mono48k", "mp3_pieces/mono_48k.mp3", Budget::kAmple, true},
        PiecesCase{"Mpeg2Stereo24k", "mp3_pieces/mpeg2_24k_stereo.mp3", Budget::kAmple, true},
        PiecesCase{"Mpeg25Stereo11k", "mp3_pieces/mpeg25_11k_stereo.mp3", Budget::kAmple, true},
        PiecesCase{"VbrWithoutHeader", "mp3_pieces/vbr_no_header.mp3", Budget::kAmple, true},
        PiecesCase{"BudgetExactly", "mp3_pieces/stereo_44k.mp3", Budget::kExactly, true},
        PiecesCase{"BudgetOneByteShort", "mp3_pieces/stereo_44k.mp3", Budget::kOneByteShort,
                   true},
        PiecesCase{"NothingKept", "mp3_pieces/vbr_header.mp3", Budget::kNone, true},
        PiecesCase{"PlacedByTimesThatADamagedFrameShifts", "damaged:", Budget::kAmple, false}),
    [](const testing::TestParamInfo<PiecesCase>& info) { return info.param.name; });

// Cancelled while the pieces decode: every piece stops, nothing is joined.
TEST(WaveformOverview, ACancelledDecodingInPiecesEndsEarly) {
  Libraries libraries;
  std::atomic<int> batches = 0;
  const WaveformDecoding decoding{
      .input = kData / "mp3_pieces/joint_stereo_44k.mp3",
      .outputRate = 44100,
      .keepBudget = 0,
      .cancelled = [&batches] { return batches.load() > 0; },
      .peaks = [&batches](double, std::span<const PeakPair>, double) { ++batches; },
      .pieces = {.pieces = 3, .shortestSeconds = 0.0}};
  const std::expected<WaveformSource, ConversionFailure> source =
      DecodeWaveform(decoding, libraries.Get());
  ASSERT_FALSE(source.has_value());
  EXPECT_EQ(source.error().why.systemError, ECANCELED);
  EXPECT_EQ(batches.load(), 1);
}

TEST(WaveformOverview, ACancelledDecodingEndsEarly) {
  Libraries libraries;
  TempFolder folder;
  const std::filesystem::path input = folder.path() / "song.wav";
  WriteSilenceThenTone(input, 0.0, 60.0);
  int batches = 0;
  const WaveformDecoding decoding{
      .input = input,
      .outputRate = 44100,
      .keepBudget = 0,
      .cancelled = [&batches] { return batches > 0; },
      .peaks = [&batches](double, std::span<const PeakPair>, double) { ++batches; }};
  const std::expected<WaveformSource, ConversionFailure> source =
      DecodeWaveform(decoding, libraries.Get());
  ASSERT_FALSE(source.has_value());
  EXPECT_EQ(source.error().why.systemError, ECANCELED);
  EXPECT_LT(batches, 60);
}

}  // namespace
