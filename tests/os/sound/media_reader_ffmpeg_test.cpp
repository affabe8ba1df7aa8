// The FFmpeg reader on real files made by other encoders, decoded by the
// decoder into a WAVE image.
#include "os/sound/media_reader_ffmpeg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mp3/media_foundation.h"
#include "support/mp3_fixture_tones.h"
#include "support/wave_image.h"

namespace {

std::filesystem::path Fixture(const std::string& name) {
  return std::string(SONVEXA_TEST_DATA_DIR) + "/mp3/" + name;
}

// Trace lines where the program writes them by default: standard output.
const progress::Reporter kTraceOnStandardOutput;

enum class Outcome { Decoded, TypeChange, NoAudioStream, OpenFails };

struct FixtureCase {
  const char* name;
  const char* file;
  Outcome outcome;
  std::uint32_t sampleRate;
  std::uint16_t channels;
  std::size_t formatSize;
  // Frames delivered: the tone's length, plus encoder delay and padding where
  // the file carries no header that lets them be trimmed.
  std::size_t minFrames;
  std::size_t maxFrames;
};

std::string CaseName(const testing::TestParamInfo<FixtureCase>& info) { return info.param.name; }

void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.name; }

class FfmpegReaderFixtureTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(FfmpegReaderFixtureTest, DecodesTheSound) {
  const FixtureCase& c = GetParam();
  CMediaFoundation decoder(kTraceOnStandardOutput);
  os::FfmpegMediaReaderFactory readers;
  const os::MediaStatus opened = decoder.CreateSourceReader(readers, Fixture(c.file));
  if (c.outcome == Outcome::OpenFails) {
    EXPECT_TRUE(os::MediaFailed(opened));
    EXPECT_EQ(decoder.SourceReader(), nullptr);
    return;
  }
  ASSERT_EQ(opened, os::kMediaOk);

  decoder.MemoryFile().OpenForWrite();
  testing::internal::CaptureStdout();
  const os::MediaStatus status = decoder.DecodeToWave(*decoder.SourceReader());
  const std::string trace = testing::internal::GetCapturedStdout();
  if (c.outcome == Outcome::NoAudioStream) {
    EXPECT_TRUE(os::MediaFailed(status));
    EXPECT_EQ(trace, "");
    EXPECT_EQ(decoder.MemoryFile().GetLength(), 0u);
    return;
  }
  ASSERT_EQ(status, os::kMediaOk);

  const CMemoryFile& file = decoder.MemoryFile();
  const WaveImage image = ParseWaveImage({file.GetBuffer(), file.GetLength()});
  ASSERT_TRUE(image.valid);
  EXPECT_EQ(image.formatRecord.size(), c.formatSize);
  EXPECT_EQ(image.SampleRate(), c.sampleRate);
  EXPECT_EQ(image.Channels(), c.channels);
  EXPECT_EQ(image.BitsPerSample(), 16);

  const std::size_t frames = image.dataSize / (c.channels * 2u);
  EXPECT_GE(frames, c.minFrames);
  EXPECT_LE(frames, c.maxFrames);
  const std::string wrote = "Wrote " + std::to_string(image.dataSize) + " bytes of audio data.\n";
  EXPECT_EQ(trace, (c.outcome == Outcome::TypeChange
                        ? "Type change - not supported by WAVE file format.\n"
                        : "End of input file.\n") +
                       wrote);

  // Every channel holds the fixture's tone, where and as loud as encoded.
  const Mp3FixtureTone known = ToneOfMp3Fixture(c.file);
  for (int channel = 0; channel < c.channels; ++channel) {
    EXPECT_GE(SignalToNoiseDb(ChannelOf(image.pcm, c.channels, channel), c.sampleRate, known.tone),
              known.minimumSnrDb)
        << "channel " << channel;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FfmpegReaderFixtureTest,
    testing::Values(
        FixtureCase{"Cbr44kStereo", "cbr_44k_stereo.mp3", Outcome::Decoded, 44100, 2, 18, 88200, 88200},
        FixtureCase{"Vbr44kStereo", "vbr_44k_stereo.mp3", Outcome::Decoded, 44100, 2, 18, 88200, 88200},
        FixtureCase{"Mpeg2Mono22k", "mpeg2_22k_mono.mp3", Outcome::Decoded, 22050, 1, 18, 44100, 44100 + 2304},
        FixtureCase{"Mpeg25Mono8k", "mpeg25_8k_mono.mp3", Outcome::Decoded, 8000, 1, 18, 16000, 16000 + 2304},
        FixtureCase{"Layer2Stereo", "layer2_44k_stereo.mp3", Outcome::Decoded, 44100, 2, 18, 88200, 88200 + 1152},
        FixtureCase{"Id3v2WithPicture", "id3v2_picture.mp3", Outcome::Decoded, 44100, 1, 18, 44100, 44100},
        FixtureCase{"Id3v1AndApeAtTheEnd", "id3v1_ape.mp3", Outcome::Decoded, 44100, 1, 18, 44100, 44100 + 2304},
        FixtureCase{"JunkBeforeTheFirstFrame", "junk_before_frame.mp3", Outcome::Decoded, 44100, 1, 18, 44100, 44100 + 3456},
        FixtureCase{"TruncatedInAFrame", "truncated.mp3", Outcome::Decoded, 44100, 2, 18, 44100, 46000},
        FixtureCase{"TypeChangeInTheMiddle", "type_change.mp3", Outcome::TypeChange, 44100, 2, 18, 44100, 44100 + 2304},
        FixtureCase{"WavNamedMp3", "wav_named.mp3", Outcome::Decoded, 16000, 1, 18, 16000, 16000},
        FixtureCase{"ThreeChannelWavExtensibleRecord", "three_channel_wav.mp3", Outcome::Decoded, 8000, 3, 40, 800, 800},
        FixtureCase{"ImageWithoutAudio", "image_named.mp3", Outcome::NoAudioStream, 0, 0, 0, 0, 0},
        FixtureCase{"FreeFormat", "free_format_44k.mp3", Outcome::OpenFails, 0, 0, 0, 0, 0},
        FixtureCase{"TextNamedMp3", "text_named.mp3", Outcome::OpenFails, 0, 0, 0, 0, 0},
        FixtureCase{"EmptyFile", "empty.mp3", Outcome::OpenFails, 0, 0, 0, 0, 0},
        FixtureCase{"MissingFile", "no_such_file.mp3", Outcome::OpenFails, 0, 0, 0, 0, 0}),
    CaseName);

// The path is a file-system path, never a URL or a protocol.
TEST(FfmpegReaderPathTest, NameWithUrlCharactersAndJapaneseIsTheFileItself) {
  const std::filesystem::path directory =
      std::filesystem::path(testing::TempDir()) / "sonvexa_reader_path";
  std::filesystem::create_directories(directory);
  const std::string name = "\u66f2 #1?%20 concat:x.mp3";
  const std::filesystem::path copy = directory / name;  // narrow paths are UTF-8 here
  std::filesystem::copy_file(std::string(SONVEXA_TEST_DATA_DIR) + "/mp3/mpeg2_22k_mono.mp3", copy,
                             std::filesystem::copy_options::overwrite_existing);

  std::unique_ptr<os::MediaReader> reader;
  EXPECT_EQ(os::OpenFfmpegMediaReader(copy, reader),
            os::kMediaOk);
  EXPECT_NE(reader, nullptr);
  std::filesystem::remove_all(directory);
}

TEST(FfmpegReaderPathTest, UrlIsNotFetched) {
  std::unique_ptr<os::MediaReader> reader;
  EXPECT_TRUE(os::MediaFailed(
      os::OpenFfmpegMediaReader("http://127.0.0.1:9/song.mp3", reader)));
  EXPECT_EQ(reader, nullptr);
}

}  // namespace
