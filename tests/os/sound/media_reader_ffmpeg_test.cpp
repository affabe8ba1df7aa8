// The FFmpeg reader on real files made by other encoders, read to their end.
#include "os/sound/media_reader_ffmpeg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/mp3_fixture_tones.h"
#include "support/pcm_channels.h"

namespace {

std::filesystem::path Fixture(const std::string& name) {
  return std::string(SONVEXA_TEST_DATA_DIR) + "/mp3/" + name;
}

enum class Outcome { Decoded, LayoutChange, NoAudioStream, OpenFails };

struct FixtureCase {
  const char* name;
  const char* file;
  Outcome outcome;
  std::uint32_t sampleRate;
  std::uint16_t channels;
  // Frames delivered: the tone's length, plus encoder delay and padding where
  // the file carries no header that lets them be trimmed.
  std::size_t minFrames;
  std::size_t maxFrames;
};

std::string CaseName(const testing::TestParamInfo<FixtureCase>& info) { return info.param.name; }

void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.name; }

// What a reader hands over, to the stream's end: the PCM in each layout, a
// new part at each change.
class Collected final : public os::FrameSink {
 public:
  struct Part {
    os::PcmLayout layout;
    std::vector<std::uint8_t> pcm;
  };

  explicit Collected(const os::PcmLayout& opened) : parts{{opened, {}}} {}

  os::SinkAnswer Frames(os::DecodedFrames frames, double) override {
    Part& part = parts.back();
    wholeFrames &= !frames.empty() && frames.size() % part.layout.FrameBytes() == 0;
    part.pcm.insert(part.pcm.end(), frames.begin(), frames.end());
    return os::SinkAnswer::kGoOn;
  }
  os::SinkAnswer LayoutChanged(const os::PcmLayout& layout, double) override {
    parts.push_back({layout, {}});
    return os::SinkAnswer::kGoOn;
  }

  std::vector<Part> parts;
  // Every hand-over held frames, whole ones of its layout.
  bool wholeFrames = true;
};

class FfmpegReaderFixtureTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(FfmpegReaderFixtureTest, DecodesTheSound) {
  const FixtureCase& c = GetParam();
  os::FfmpegMediaReaderFactory readers;
  const os::MediaReaderOpening opening = readers.Open(Fixture(c.file));
  if (c.outcome == Outcome::OpenFails) {
    ASSERT_FALSE(opening.has_value());
    EXPECT_LT(opening.error(), 0);
    EXPECT_FALSE(readers.ErrorText(opening.error()).empty());
    return;
  }
  ASSERT_TRUE(opening.has_value());
  os::MediaReader& reader = **opening;

  const std::expected<os::PcmLayout, os::MediaError> layout = reader.OpenFirstAudioStream();
  if (c.outcome == Outcome::NoAudioStream) {
    ASSERT_FALSE(layout.has_value());
    EXPECT_EQ(readers.ErrorText(layout.error()), "Stream not found");
    return;
  }
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(*layout, (os::PcmLayout{.sampleRate = c.sampleRate, .channels = c.channels}));

  Collected collected(*layout);
  const std::expected<os::DecodeEnding, os::MediaError> decoded = reader.Decode(collected);
  ASSERT_TRUE(decoded.has_value()) << readers.ErrorText(decoded.error());
  EXPECT_EQ(*decoded, os::DecodeEnding::kEndOfStream);
  EXPECT_EQ(collected.parts.size() > 1, c.outcome == Outcome::LayoutChange);
  ASSERT_TRUE(collected.wholeFrames);
  const std::vector<std::uint8_t>& pcm = collected.parts.front().pcm;

  const std::size_t frames = pcm.size() / layout->FrameBytes();
  EXPECT_GE(frames, c.minFrames);
  EXPECT_LE(frames, c.maxFrames);

  // Every channel holds the fixture's tone, where and as loud as encoded.
  const Mp3FixtureTone known = ToneOfMp3Fixture(c.file);
  for (int channel = 0; channel < c.channels; ++channel) {
    EXPECT_GE(SignalToNoiseDb(ChannelOf(pcm, c.channels, channel), c.sampleRate, known.tone),
              known.minimumSnrDb)
        << "channel " << channel;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FfmpegReaderFixtureTest,
    testing::Values(
        FixtureCase{"Cbr44kStereo", "cbr_44k_stereo.mp3", Outcome::Decoded, 44100, 2, 88200, 88200},
        FixtureCase{"Vbr44kStereo", "vbr_44k_stereo.mp3", Outcome::Decoded, 44100, 2, 88200, 88200},
        FixtureCase{"Mpeg2Mono22k", "mpeg2_22k_mono.mp3", Outcome::Decoded, 22050, 1, 44100, 44100 + 2304},
        FixtureCase{"Mpeg25Mono8k", "mpeg25_8k_mono.mp3", Outcome::Decoded, 8000, 1, 16000, 16000 + 2304},
        FixtureCase{"Layer2Stereo", "layer2_44k_stereo.mp3", Outcome::Decoded, 44100, 2, 88200, 88200 + 1152},
        FixtureCase{"Id3v2WithPicture", "id3v2_picture.mp3", Outcome::Decoded, 44100, 1, 44100, 44100},
        FixtureCase{"Id3v1AndApeAtTheEnd", "id3v1_ape.mp3", Outcome::Decoded, 44100, 1, 44100, 44100 + 2304},
        FixtureCase{"JunkBeforeTheFirstFrame", "junk_before_frame.mp3", Outcome::Decoded, 44100, 1, 44100, 44100 + 3456},
        FixtureCase{"TruncatedInAFrame", "truncated.mp3", Outcome::Decoded, 44100, 2, 44100, 46000},
        FixtureCase{"LayoutChangeInTheMiddle", "type_change.mp3", Outcome::LayoutChange, 44100, 2, 44100, 44100 + 2304},
        FixtureCase{"WavNamedMp3", "wav_named.mp3", Outcome::Decoded, 16000, 1, 16000, 16000},
        FixtureCase{"ThreeChannelWav", "three_channel_wav.mp3", Outcome::Decoded, 8000, 3, 800, 800},
        FixtureCase{"ImageWithoutAudio", "image_named.mp3", Outcome::NoAudioStream, 0, 0, 0, 0},
        FixtureCase{"FreeFormat", "free_format_44k.mp3", Outcome::OpenFails, 0, 0, 0, 0},
        FixtureCase{"TextNamedMp3", "text_named.mp3", Outcome::OpenFails, 0, 0, 0, 0},
        FixtureCase{"EmptyFile", "empty.mp3", Outcome::OpenFails, 0, 0, 0, 0},
        FixtureCase{"MissingFile", "no_such_file.mp3", Outcome::OpenFails, 0, 0, 0, 0}),
    CaseName);

// A stream whose rate and channels change mid-stream, an MP3 and two Ogg
// Vorbis streams chained: the sink is told, and the frames after the change
// come in the new layout, as long as the second part lasts.
TEST(FfmpegReaderLayoutChangeTest, FramesAfterTheChangeComeInTheNewLayout) {
  struct Case {
    const char* name;
    const char* path;  // in the test data
    os::PcmLayout first;
    os::PcmLayout then;
    std::size_t minFramesAfter;
    std::size_t maxFramesAfter;
  } cases[] = {
      {"Mp3", "mp3/type_change.mp3", {44100, 2}, {22050, 1}, 22050, 22050 + 2304},
      // The second stream's first block is not trimmed.
      {"ChainedOgg", "mp3_pieces/chained_ogg_named.mp3", {44100, 2}, {22050, 1}, 22050,
       22050 + 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os::MediaReaderOpening opening =
        os::OpenFfmpegMediaReader(std::string(SONVEXA_TEST_DATA_DIR) + "/" + c.path);
    ASSERT_TRUE(opening.has_value());
    const std::expected<os::PcmLayout, os::MediaError> layout =
        (*opening)->OpenFirstAudioStream();
    ASSERT_EQ(layout, c.first);
    Collected collected(*layout);
    ASSERT_EQ((*opening)->Decode(collected), os::DecodeEnding::kEndOfStream);
    ASSERT_EQ(collected.parts.size(), 2u);
    EXPECT_TRUE(collected.wholeFrames);
    EXPECT_EQ(collected.parts[1].layout, c.then);
    const std::size_t framesAfter = collected.parts[1].pcm.size() / c.then.FrameBytes();
    EXPECT_GE(framesAfter, c.minFramesAfter);
    EXPECT_LE(framesAfter, c.maxFramesAfter);
  }
}

// A sink that stops the decoding stops it at once, and the reader does not
// decode again.
TEST(FfmpegReaderStopTest, StopsWhereTheSinkSays) {
  class TakesOne final : public os::FrameSink {
   public:
    os::SinkAnswer Frames(os::DecodedFrames, double) override {
      ++handed;
      return os::SinkAnswer::kStop;
    }
    os::SinkAnswer LayoutChanged(const os::PcmLayout&, double) override {
      ++handed;
      return os::SinkAnswer::kStop;
    }
    int handed = 0;
  } sink;
  os::MediaReaderOpening opening = os::OpenFfmpegMediaReader(Fixture("cbr_44k_stereo.mp3"));
  ASSERT_TRUE(opening.has_value());
  ASSERT_TRUE((*opening)->OpenFirstAudioStream().has_value());
  EXPECT_EQ((*opening)->Decode(sink), os::DecodeEnding::kStoppedBySink);
  EXPECT_EQ(sink.handed, 1);
  EXPECT_FALSE((*opening)->Decode(sink).has_value());
  EXPECT_EQ(sink.handed, 1);
}

// FLAC is decoded on several threads, so a frame comes some packets after
// its own: each is still stamped with its own packet's time, the PCM before
// it (FLAC's packets follow each other without gaps).
TEST(FfmpegReaderStampTest, EachFrameCarriesItsOwnPacketsTime) {
  class Stamps final : public os::FrameSink {
   public:
    explicit Stamps(os::PcmLayout layout) : layout_(layout) {}
    os::SinkAnswer Frames(os::DecodedFrames frames, double seconds) override {
      EXPECT_NEAR(seconds, static_cast<double>(framesBefore) / layout_.sampleRate, 1e-4)
          << "the hand-over after " << framesBefore << " frames";
      framesBefore += frames.size() / layout_.FrameBytes();
      ++handed;
      return os::SinkAnswer::kGoOn;
    }
    os::SinkAnswer LayoutChanged(const os::PcmLayout&, double) override {
      ADD_FAILURE() << "no change in this stream";
      return os::SinkAnswer::kStop;
    }
    std::size_t framesBefore = 0;
    int handed = 0;

   private:
    os::PcmLayout layout_;
  };
  os::MediaReaderOpening opening = os::OpenFfmpegMediaReader(
      std::string(SONVEXA_TEST_DATA_DIR) + "/mp3_pieces/flac_named.mp3");
  ASSERT_TRUE(opening.has_value());
  const std::expected<os::PcmLayout, os::MediaError> layout = (*opening)->OpenFirstAudioStream();
  ASSERT_TRUE(layout.has_value());
  Stamps stamps(*layout);
  ASSERT_EQ((*opening)->Decode(stamps), os::DecodeEnding::kEndOfStream);
  EXPECT_GE(stamps.handed, 9);
}

// The path is a file-system path, never a URL or a protocol.
TEST(FfmpegReaderPathTest, NameWithUrlCharactersAndJapaneseIsTheFileItself) {
  const std::filesystem::path directory =
      std::filesystem::path(testing::TempDir()) / "sonvexa_reader_path";
  std::filesystem::create_directories(directory);
  const std::string name = "\u66f2 #1?%20 concat:x.mp3";
  const std::filesystem::path copy = directory / name;  // narrow paths are UTF-8 here
  std::filesystem::copy_file(std::string(SONVEXA_TEST_DATA_DIR) + "/mp3/mpeg2_22k_mono.mp3", copy,
                             std::filesystem::copy_options::overwrite_existing);

  const os::MediaReaderOpening opening = os::OpenFfmpegMediaReader(copy);
  ASSERT_TRUE(opening.has_value());
  EXPECT_NE(*opening, nullptr);
  std::filesystem::remove_all(directory);
}

TEST(FfmpegReaderPathTest, UrlIsNotFetched) {
  EXPECT_FALSE(os::OpenFfmpegMediaReader("http://127.0.0.1:9/song.mp3").has_value());
}

}  // namespace
