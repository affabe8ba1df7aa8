// Decoding in pieces against one reader's decoding of the same real file:
// the same bytes held, the same count, the same trace lines, the same
// failure; and the pieces are really used where the stream allows them.
#include "decoder/piece_decoding.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/sound/media_reader_ffmpeg.h"
#include "support/scripted_media_reader.h"

namespace {

const std::string kRouteFixtures = std::string(SONVEXA_TEST_DATA_DIR) + "/mp3/";
const std::string kPieceFixtures = std::string(SONVEXA_TEST_DATA_DIR) + "/mp3_pieces/";

constexpr double kEverything = std::numeric_limits<double>::infinity();

// The held range in seconds of the decoded audio.
struct HeldSeconds {
  const char* name;
  double from;
  double to;
};

// The whole audio, none, and parts that start or end near the cuts of two,
// three and four pieces of a 4-second stream, and far past its end.
const HeldSeconds kHolds[] = {
    {"All", 0.0, kEverything},           {"None", 0.0, 0.0},
    {"FirstSecond", 0.0, 1.0},           {"AcrossTheCuts", 1.3, 3.0},
    {"FromNearTheCutOfTwo", 2.08, 2.6},  {"FromNearTheFirstCutOfThree", 1.44, 1.5},
    {"UpToNearACut", 0.5, 2.09},         {"PastTheEnd", 30.0, kEverything},
};

std::function<HeldRange(const os::PcmLayout&)> Hold(const HeldSeconds& seconds) {
  return [seconds](const os::PcmLayout& layout) {
    const auto bytes = [&](double at) {
      if (std::isinf(at)) return UINT64_MAX;
      return static_cast<std::uint64_t>(at * layout.sampleRate) * layout.FrameBytes();
    };
    return HeldRange{.from = bytes(seconds.from), .to = bytes(seconds.to)};
  };
}

// What a decoding gave and told.
struct Outcome {
  std::string trace;
  std::expected<DecodedAudio, os::MediaError> audio;
};

progress::Reporter TraceInto(std::string& trace) {
  return {.traceLine = [&trace](std::string_view line) { (trace += line) += '\n'; }};
}

// One reader from the start to the end; nothing when the file does not open.
std::optional<Outcome> DecodeOnce(const std::filesystem::path& path,
                                  const std::function<HeldRange(const os::PcmLayout&)>& hold) {
  os::MediaReaderOpening reader = os::OpenFfmpegMediaReader(path);
  if (!reader) return std::nullopt;
  Outcome outcome{.trace = {}, .audio = std::unexpected(0)};
  outcome.audio = DecodeAudio(**reader, hold, TraceInto(outcome.trace));
  return outcome;
}

Outcome DecodeInPieces(const std::filesystem::path& path,
                       const std::function<HeldRange(const os::PcmLayout&)>& hold,
                       unsigned pieces) {
  os::MediaReaderOpening reader = os::OpenFfmpegMediaReader(path);
  EXPECT_TRUE(reader);
  Outcome outcome{.trace = {}, .audio = std::unexpected(0)};
  outcome.audio = DecodeAudioInPieces(
      **reader, [&] { return os::OpenFfmpegMediaReader(path); }, hold,
      TraceInto(outcome.trace), {.pieces = pieces, .shortestSeconds = 0.0});
  return outcome;
}

// What a watch saw of a decoding: each piece's frames where it placed them,
// and how often the pieces were given up.
class Seen {
 public:
  explicit Seen(unsigned pieces) : pieces_(pieces) {}

  DecodingWatch Watch() {
    return {.frames =
                [this](const CountedFrames& counted) {
                  const std::lock_guard lock(mutex_);
                  Piece& piece = pieces_.at(counted.piece);
                  if (piece.bytes.empty()) piece.at = counted.at;
                  piece.inOrder &= counted.at == piece.at + piece.bytes.size();
                  piece.bytes.insert(piece.bytes.end(), counted.frames.begin(),
                                     counted.frames.end());
                },
            .stop = {},
            .restart =
                [this] {
                  ++restarts_;
                  for (Piece& piece : pieces_) piece = {};
                }};
  }

  int Restarts() const { return restarts_; }

  // The pieces' frames one after another, each where the one before ends;
  // nothing when one is placed elsewhere.
  std::optional<std::vector<std::uint8_t>> Joined() const {
    std::vector<std::uint8_t> joined;
    for (const Piece& piece : pieces_) {
      if (piece.bytes.empty()) continue;
      if (!piece.inOrder || piece.at != joined.size()) return std::nullopt;
      joined.insert(joined.end(), piece.bytes.begin(), piece.bytes.end());
    }
    return joined;
  }

 private:
  struct Piece {
    std::uint64_t at = 0;
    std::vector<std::uint8_t> bytes;
    bool inOrder = true;
  };
  std::mutex mutex_;
  std::vector<Piece> pieces_;
  int restarts_ = 0;
};

void ExpectSameOutcome(const Outcome& inPieces, const Outcome& once) {
  EXPECT_EQ(inPieces.trace, once.trace);
  ASSERT_EQ(inPieces.audio.has_value(), once.audio.has_value());
  if (!once.audio) {
    EXPECT_EQ(inPieces.audio.error(), once.audio.error());
    return;
  }
  EXPECT_EQ(inPieces.audio->layout, once.audio->layout);
  EXPECT_EQ(inPieces.audio->bytes, once.audio->bytes);
  EXPECT_EQ(inPieces.audio->heldFrom, once.audio->heldFrom);
  EXPECT_EQ(inPieces.audio->held.size(), once.audio->held.size());
  EXPECT_TRUE(inPieces.audio->held == once.audio->held) << "the held bytes differ";
}

// Whether the pieces must be used, or one reader must decode it all.
enum class Split { kInPieces, kByOneReader, kEither };

struct FileCase {
  const char* name;
  std::string path;
  Split split;
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class DecodeInPiecesTest : public testing::TestWithParam<FileCase> {};

TEST_P(DecodeInPiecesTest, GivesWhatOneReaderGives) {
  const FileCase& c = GetParam();
  for (const unsigned pieces : {2u, 3u, 4u}) {
    for (const HeldSeconds& held : kHolds) {
      SCOPED_TRACE(std::to_string(pieces) + " pieces, held " + held.name);
      const std::optional<Outcome> once = DecodeOnce(c.path, Hold(held));
      ASSERT_TRUE(once) << "the fixture does not open";
      const Outcome inPieces = DecodeInPieces(c.path, Hold(held), pieces);
      ExpectSameOutcome(inPieces, *once);
      if (c.split != Split::kEither && inPieces.audio) {
        EXPECT_EQ(inPieces.audio->pieces, c.split == Split::kInPieces ? pieces : 1u);
      }
    }
  }
}

// A watch sees every decoded byte once, in its place, on the pieces' threads;
// pieces that join are not given up.
TEST_P(DecodeInPiecesTest, AWatchSeesTheAudioOnceInItsPlace) {
  const FileCase& c = GetParam();
  const std::optional<Outcome> once = DecodeOnce(c.path, Hold(kHolds[0]));
  ASSERT_TRUE(once) << "the fixture does not open";
  for (const unsigned pieces : {2u, 3u, 4u}) {
    SCOPED_TRACE(std::to_string(pieces) + " pieces");
    os::MediaReaderOpening reader = os::OpenFfmpegMediaReader(c.path);
    ASSERT_TRUE(reader);
    const std::expected<os::PcmLayout, os::MediaError> layout =
        (*reader)->OpenFirstAudioStream();
    if (!layout) {
      EXPECT_FALSE(once->audio) << "one reader decodes what does not open";
      return;
    }
    Seen seen(pieces);
    Outcome inPieces{.trace = {}, .audio = std::unexpected(0)};
    inPieces.audio = DecodeOpenedAudioInPieces(
        **reader, *layout, Hold(kHolds[0])(*layout),
        [&] { return os::OpenFfmpegMediaReader(c.path); }, TraceInto(inPieces.trace),
        {.pieces = pieces, .shortestSeconds = 0.0}, seen.Watch());
    ExpectSameOutcome(inPieces, *once);
    if (!inPieces.audio) continue;
    const std::optional<std::vector<std::uint8_t>> joined = seen.Joined();
    ASSERT_TRUE(joined) << "a piece was placed elsewhere than it lies";
    EXPECT_TRUE(*joined == inPieces.audio->held) << "the watch saw other bytes";
    if (c.split == Split::kInPieces) {
      EXPECT_EQ(seen.Restarts(), 0);
      EXPECT_EQ(inPieces.audio->pieces, pieces);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DecodeInPiecesTest,
    testing::Values(
        FileCase{"JointStereo44k", kPieceFixtures + "joint_stereo_44k.mp3", Split::kInPieces},
        FileCase{"Stereo44k", kPieceFixtures + "stereo_44k.mp3", Split::kInPieces},
        FileCase{"DualChannel44k", kPieceFixtures + "dual_channel_44k.mp3", Split::kInPieces},
        FileCase{"Mono48k", kPieceFixtures + "mono_48k.mp3", Split::kInPieces},
        FileCase{"JointStereo32k", kPieceFixtures + "joint_stereo_32k.mp3", Split::kInPieces},
        FileCase{"Mpeg2Stereo24k", kPieceFixtures + "mpeg2_24k_stereo.mp3", Split::kInPieces},
        FileCase{"Mpeg25Stereo11k", kPieceFixtures + "mpeg25_11k_stereo.mp3",
                 Split::kInPieces},
        FileCase{"Mpeg2Mono22k", kRouteFixtures + "mpeg2_22k_mono.mp3", Split::kInPieces},
        FileCase{"Mpeg25Mono8k", kRouteFixtures + "mpeg25_8k_mono.mp3", Split::kInPieces},
        FileCase{"VbrWithHeader", kPieceFixtures + "vbr_header.mp3", Split::kInPieces},
        FileCase{"VbrWithoutHeader", kPieceFixtures + "vbr_no_header.mp3", Split::kInPieces},
        FileCase{"ShortCbr", kRouteFixtures + "cbr_44k_stereo.mp3", Split::kInPieces},
        FileCase{"ShortVbr", kRouteFixtures + "vbr_44k_stereo.mp3", Split::kInPieces},
        FileCase{"Id3v2WithPicture", kRouteFixtures + "id3v2_picture.mp3", Split::kInPieces},
        FileCase{"Id3v1AndApe", kRouteFixtures + "id3v1_ape.mp3", Split::kInPieces},
        FileCase{"JunkBeforeTheFirstFrame", kRouteFixtures + "junk_before_frame.mp3",
                 Split::kInPieces},
        FileCase{"JunkBetweenFrames", kPieceFixtures + "junk_between_frames.mp3",
                 Split::kEither},
        FileCase{"CutInAFrame", kRouteFixtures + "truncated.mp3", Split::kEither},
        FileCase{"TypeChange", kRouteFixtures + "type_change.mp3", Split::kEither},
        FileCase{"TypeChangeLater", kPieceFixtures + "type_change_long.mp3", Split::kEither},
        FileCase{"Layer2", kRouteFixtures + "layer2_44k_stereo.mp3", Split::kByOneReader},
        FileCase{"WavNamedMp3", kRouteFixtures + "wav_named.mp3", Split::kByOneReader},
        FileCase{"ThreeChannelWav", kRouteFixtures + "three_channel_wav.mp3",
                 Split::kByOneReader},
        FileCase{"FlacNamedMp3", kPieceFixtures + "flac_named.mp3", Split::kByOneReader},
        FileCase{"OggNamedMp3", kPieceFixtures + "ogg_named.mp3", Split::kByOneReader},
        FileCase{"AacNamedMp3", kPieceFixtures + "aac_named.mp3", Split::kByOneReader},
        FileCase{"ChainedOggNamedMp3", kPieceFixtures + "chained_ogg_named.mp3",
                 Split::kByOneReader},
        FileCase{"ImageNamedMp3", kRouteFixtures + "image_named.mp3", Split::kEither}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

std::vector<char> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path TempFile(const std::string& name) {
  return std::filesystem::path(testing::TempDir()) / ("sonvexa_pieces_" + name);
}

// The offsets of the frames of a 44.1 kHz MPEG-1 Layer III file at 128 kbit/s.
std::vector<std::size_t> FrameStarts(const std::vector<char>& bytes) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    if (byte(i) == 0xFF && byte(i + 1) == 0xFB && (byte(i + 2) & 0xFD) == 0x90) {
      starts.push_back(i);
      i += 400;
    }
  }
  return starts;
}

// Damage in each frame of the middle of a stream, one at a time, wherever the
// cuts of two and three pieces fall: whatever the pieces make of it is what one
// reader makes of it.
struct Damage {
  const char* name;
  std::size_t offset;  // into the frame
  std::size_t length;
  char value;
};

class DamagedFrameTest : public testing::TestWithParam<Damage> {};

TEST_P(DamagedFrameTest, AnywhereNearTheCutsGivesWhatOneReaderGives) {
  const Damage& damage = GetParam();
  const std::vector<char> clean = ReadBytes(kPieceFixtures + "joint_stereo_44k.mp3");
  const std::vector<std::size_t> frames = FrameStarts(clean);
  ASSERT_GT(frames.size(), 150u);
  const std::filesystem::path path = TempFile(damage.name);
  unsigned split = 0;
  for (std::size_t frame = frames.size() / 4; frame < frames.size() * 3 / 4; ++frame) {
    std::vector<char> bytes = clean;
    std::fill_n(bytes.begin() + frames[frame] + damage.offset, damage.length, damage.value);
    WriteBytes(path, bytes);
    for (const unsigned pieces : {2u, 3u}) {
      SCOPED_TRACE("frame " + std::to_string(frame) + ", " + std::to_string(pieces) + " pieces");
      const std::optional<Outcome> once = DecodeOnce(path, Hold(kHolds[0]));
      ASSERT_TRUE(once);
      const Outcome inPieces = DecodeInPieces(path, Hold(kHolds[0]), pieces);
      ExpectSameOutcome(inPieces, *once);
      if (inPieces.audio && inPieces.audio->pieces > 1) ++split;
    }
  }
  std::filesystem::remove(path);
  // Damage far from the cuts does not keep the pieces from being used.
  EXPECT_GT(split, 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedFrameTest,
                         testing::Values(Damage{"HeaderLost", 0, 4, '\0'},
                                         Damage{"SideInfoGarbled", 4, 32, '\x55'},
                                         Damage{"MainDataGarbled", 120, 200, '\x33'}),
                         [](const testing::TestParamInfo<Damage>& info) {
                           return info.param.name;
                         });

// A stream of an hour and ten seconds, of which one hour is decoded from the
// start of the held range; a range that starts late lets the stream end first.
TEST(DecodeInPiecesAllowanceTest, StopsWhereOneReaderStops) {
  const std::vector<char> tenSeconds = ReadBytes(kPieceFixtures + "repeatable_8k_mono.mp3");
  std::vector<char> bytes;
  for (int i = 0; i < 361; ++i) bytes.insert(bytes.end(), tenSeconds.begin(), tenSeconds.end());
  const std::filesystem::path path = TempFile("hour.mp3");
  WriteBytes(path, bytes);
  for (const HeldSeconds& held : {HeldSeconds{"FromTheStart", 0.0, 1.0},
                                  HeldSeconds{"FromTheMiddle", 1800.0, 1801.0},
                                  HeldSeconds{"Late", 100.0, 101.0}}) {
    SCOPED_TRACE(held.name);
    const std::optional<Outcome> once = DecodeOnce(path, Hold(held));
    ASSERT_TRUE(once);
    const Outcome inPieces = DecodeInPieces(path, Hold(held), 2);
    ExpectSameOutcome(inPieces, *once);
    ASSERT_TRUE(inPieces.audio);
    EXPECT_EQ(inPieces.audio->pieces, 2u);
  }
  std::filesystem::remove(path);
}

// A reader of a scripted stream whose reads are stamped with times, so that
// it can be cut: 100 Hz mono, each read one second (200 bytes).
constexpr os::PcmLayout kTimedLayout{.sampleRate = 100, .channels = 1};

struct TimedRead {
  double seconds;
  ScriptedRead read;
};

class TimedReader final : public os::MediaReader {
 public:
  explicit TimedReader(std::vector<TimedRead> script) : script_(std::move(script)) {}

  std::expected<os::PcmLayout, os::MediaError> OpenFirstAudioStream() override {
    return kTimedLayout;
  }
  std::expected<os::PcmLayout, os::MediaError> OpenFirstAudioStreamAt(double seconds) override {
    while (next_ < script_.size() && script_[next_].seconds < seconds) ++next_;
    return kTimedLayout;
  }
  ScriptedEnding Decode(os::FrameSink& sink) override {
    for (; next_ < script_.size(); ++next_) {
      const TimedRead& read = script_[next_];
      if (const std::optional<ScriptedEnding> ending =
              HandScriptedRead(read.read, read.seconds, sink)) {
        return *ending;
      }
    }
    return os::DecodeEnding::kEndOfStream;
  }
  std::optional<double> PieceableSeconds() const override {
    return script_.empty() ? 0.0 : script_.back().seconds + 1.0;
  }

 private:
  std::vector<TimedRead> script_;
  std::size_t next_ = 0;
};

// `count` seconds of frames, the n-th of value n, stamped `secondsPerRead`
// apart (1: as their bytes say).
std::vector<TimedRead> TimedStream(int count, double secondsPerRead = 1.0) {
  std::vector<TimedRead> script;
  for (int n = 0; n < count; ++n) {
    script.push_back({n * secondsPerRead,
                      std::vector<std::uint8_t>(200, static_cast<std::uint8_t>(n))});
  }
  return script;
}

struct FallbackCase {
  const char* name;
  std::vector<TimedRead> stream;            // what the caller's reader reads
  std::function<os::MediaReaderOpening(int)> openAnother;  // by the count of opens before
  HeldSeconds held;
  unsigned pieces;  // that the result tells
};

void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

// Reopens `stream` as it is.
std::function<os::MediaReaderOpening(int)> Reopens(std::vector<TimedRead> stream) {
  return [stream](int) -> os::MediaReaderOpening { return std::make_unique<TimedReader>(stream); };
}

class DecodeInPiecesFallbackTest : public testing::TestWithParam<FallbackCase> {};

// The caller's reader, kept unread, decodes it all when the pieces cannot be
// joined: the result and the trace lines are those of one reader.
TEST_P(DecodeInPiecesFallbackTest, GivesWhatOneReaderGives) {
  const FallbackCase& c = GetParam();
  Outcome once{.trace = {}, .audio = std::unexpected(0)};
  TimedReader alone(c.stream);
  once.audio = DecodeAudio(alone, Hold(c.held), TraceInto(once.trace));

  Outcome inPieces{.trace = {}, .audio = std::unexpected(0)};
  TimedReader reader(c.stream);
  std::atomic<int> opens = 0;
  inPieces.audio = DecodeAudioInPieces(
      reader, [&] { return c.openAnother(opens++); }, Hold(c.held),
      TraceInto(inPieces.trace), {.pieces = 3, .shortestSeconds = 0.0});
  ExpectSameOutcome(inPieces, once);
  ASSERT_TRUE(inPieces.audio);
  EXPECT_EQ(inPieces.audio->pieces, c.pieces);
}

std::vector<TimedRead> Altered(std::vector<TimedRead> stream) {
  for (TimedRead& read : stream) std::get<std::vector<std::uint8_t>>(read.read)[0] ^= 0x80;
  return stream;
}

std::vector<TimedRead> FailingAt(std::vector<TimedRead> stream, std::size_t at) {
  stream[at].read = ReadFailure{-5};
  return stream;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeInPiecesFallbackTest,
    testing::Values(
        FallbackCase{"EveryPieceMatches", TimedStream(60), Reopens(TimedStream(60)),
                     {"All", 0.0, kEverything}, 3},
        FallbackCase{"FurtherPiecesDecodeOtherBytes", TimedStream(60),
                     [](int opens) -> os::MediaReaderOpening {
                       return std::make_unique<TimedReader>(
                           opens == 0 ? TimedStream(60) : Altered(TimedStream(60)));
                     },
                     {"All", 0.0, kEverything}, 1},
        FallbackCase{"FurtherPiecesDoNotOpen", TimedStream(60),
                     [](int opens) -> os::MediaReaderOpening {
                       if (opens > 0) return std::unexpected(-24);
                       return std::make_unique<TimedReader>(TimedStream(60));
                     },
                     {"All", 0.0, kEverything}, 1},
        FallbackCase{"FirstPieceDoesNotOpen", TimedStream(60),
                     [](int) -> os::MediaReaderOpening { return std::unexpected(-24); },
                     {"All", 0.0, kEverything}, 1},
        // The second piece's reader fails a read just before the piece (at
        // 21 s of 60), where one reader from the start reads on.
        FallbackCase{"FailureBeforeAPieceOnlyForItsReader", TimedStream(60),
                     [](int opens) -> os::MediaReaderOpening {
                       return std::make_unique<TimedReader>(
                           opens == 0 ? TimedStream(60) : FailingAt(TimedStream(60), 21));
                     },
                     {"All", 0.0, kEverything}, 1},
        // Times that run three times as fast as the audio put a later piece's
        // audio far before where its times say: the excerpt in it is not held.
        FallbackCase{"PlaceMisjudged", TimedStream(60, 3.0), Reopens(TimedStream(60, 3.0)),
                     {"Late", 40.0, 45.0}, 1}),
    [](const testing::TestParamInfo<FallbackCase>& info) { return info.param.name; });

struct WatchedCase {
  const char* name;
  std::vector<TimedRead> stream;
  int restarts;
};

void PrintTo(const WatchedCase& c, std::ostream* out) { *out << c.name; }

class DecodeInPiecesWatchTest : public testing::TestWithParam<WatchedCase> {};

// Pieces whose times place them elsewhere than the join proves are given up
// with a watch (its frames would lie in the wrong place), although the
// decoding alone joins them: the watch sees one reader's frames afresh.
TEST_P(DecodeInPiecesWatchTest, PiecesPlacedElsewhereAreGivenUp) {
  const WatchedCase& c = GetParam();
  TimedReader reader(c.stream);
  Seen seen(3);
  const std::expected<DecodedAudio, os::MediaError> audio = DecodeAudioInPieces(
      reader, [&]() -> os::MediaReaderOpening { return std::make_unique<TimedReader>(c.stream); },
      Hold(kHolds[0]), {.traceLine = {}}, {.pieces = 3, .shortestSeconds = 0.0});
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->pieces, 3u);

  TimedReader watchedReader(c.stream);
  const std::expected<DecodedAudio, os::MediaError> watched = DecodeOpenedAudioInPieces(
      watchedReader, *watchedReader.OpenFirstAudioStream(), Hold(kHolds[0])(kTimedLayout),
      [&]() -> os::MediaReaderOpening { return std::make_unique<TimedReader>(c.stream); },
      {.traceLine = {}}, {.pieces = 3, .shortestSeconds = 0.0}, seen.Watch());
  ASSERT_TRUE(watched);
  EXPECT_EQ(seen.Restarts(), c.restarts);
  EXPECT_EQ(watched->pieces, c.restarts == 0 ? 3u : 1u);
  const std::optional<std::vector<std::uint8_t>> joined = seen.Joined();
  ASSERT_TRUE(joined);
  EXPECT_TRUE(*joined == audio->held);
  EXPECT_TRUE(watched->held == audio->held);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeInPiecesWatchTest,
    testing::Values(WatchedCase{"PlacedAsTheirTimesSay", TimedStream(60), 0},
                    // The packets' times run three times as fast as the audio.
                    WatchedCase{"TimesRunFast", TimedStream(60, 3.0), 1}),
    [](const testing::TestParamInfo<WatchedCase>& info) { return info.param.name; });

// A watch that stops the decoding stops it, whether it decodes in pieces or
// with one reader: before the first read, or after a few.
TEST(DecodeInPiecesWatchTest, StopEndsTheDecoding) {
  for (const int stopAfter : {0, 5}) {
    for (const unsigned pieces : {1u, 3u}) {
      SCOPED_TRACE(std::to_string(pieces) + " pieces, stopped after " +
                   std::to_string(stopAfter) + " reads");
      const std::vector<TimedRead> stream = TimedStream(60);
      TimedReader reader(stream);
      std::atomic<int> reads = 0;
      const DecodingWatch watch{.frames = [&](const CountedFrames&) { ++reads; },
                                .stop = [&] { return reads.load() >= stopAfter; },
                                .restart = {}};
      const std::expected<DecodedAudio, os::MediaError> audio = DecodeOpenedAudioInPieces(
          reader, *reader.OpenFirstAudioStream(), Hold(kHolds[0])(kTimedLayout),
          [&]() -> os::MediaReaderOpening { return std::make_unique<TimedReader>(stream); },
          {.traceLine = {}}, {.pieces = pieces, .shortestSeconds = 0.0}, watch);
      ASSERT_FALSE(audio);
      EXPECT_EQ(audio.error(), kDecodingStopped);
      if (stopAfter == 0) {
        EXPECT_EQ(reads.load(), 0);
      }
    }
  }
}

// One processor for this process: one piece, the decoding as it always
// was; more: a piece for each, at most four.
TEST(MachinePieceLimitsTest, FollowTheProcessorsThisProcessMayUse) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(MachinePieceLimits().pieces, std::min(static_cast<unsigned>(CPU_COUNT(&all)), 4u));
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const PieceLimits limits = MachinePieceLimits();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(limits.pieces, 1u);
}

}  // namespace
