// A conversion right after a failed one, in the same process (as in the
// dialog, which converts again and again): whatever failed, by either route,
// leaves nothing behind that changes the next conversion's result.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "convert/conversion.h"
#include "os/sound/media_reader_ffmpeg.h"
#include "os/sound/resampler_soxr.h"
#include "support/riff_builder.h"
#include "support/temp_folder.h"

namespace {

const std::string kMp3Fixtures = SONVEXA_TEST_DATA_DIR "/mp3";

// The route follows from the input's name; the test names which it means.
enum class Route { kWav, kMp3 };

// The same libraries serve every conversion, as in the dialog.
os::SoxrResamplerFactory resamplers;
os::FfmpegMediaReaderFactory mediaReaders;
const SoundLibraries kLibraries{.resamplers = resamplers, .mediaReaders = mediaReaders};

bool Convert(Route, const std::string& input, const std::string& output) {
  const ConversionRequest request{.input = std::filesystem::path(input),
                                  .output = std::filesystem::path(output),
                                  .profile = LookupModelProfile(u"KM520S"),
                                  .kind = SoundKind::kUserSound,
                                  .excerpt = {},
                                  .reporter = {.traceLine = [](std::string_view) {}}};
  return Convert(request, kLibraries).outcome == ConversionOutcome::kWritten;
}

struct FailureCase {
  const char* name;
  Route route;
  std::string input;       // a file name in the test's folder, or a path
  bool outputFolderGone;   // the output goes into a folder that does not exist
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ConversionAfterFailureTest : public testing::TestWithParam<FailureCase> {
 protected:
  void SetUp() override {
    WriteFile(folder_.File("song.wav"),
              riff::Wave16(riff::Pcm(2, 48000, 16), riff::Sine16(1000, 48000, 48000 * 3, 0.5, 2)));
    WriteFile(folder_.File("float.wav"),
              riff::RiffWave(riff::FmtChunk({.formatTag = 3, .channels = 1, .samplesPerSec = 48000,
                                             .avgBytesPerSec = 192000, .blockAlign = 4,
                                             .bitsPerSample = 32, .extraSize = 0}) +
                             riff::Chunk("data", std::string(400, '\0'))));
  }
  std::string Input(const std::string& name) const {
    return name.find('/') == std::string::npos ? folder_.File(name) : name;
  }

  TempFolder folder_;
};

TEST_P(ConversionAfterFailureTest, NextConversionsGiveWhatAFreshOneGives) {
  const FailureCase& failure = GetParam();
  const std::string wav = folder_.File("song.wav");
  const std::string mp3 = kMp3Fixtures + "/cbr_44k_stereo.mp3";
  ASSERT_TRUE(Convert(Route::kWav, wav, folder_.File("wav-before.dat")));
  ASSERT_TRUE(Convert(Route::kMp3, mp3, folder_.File("mp3-before.dat")));

  const std::string failedOutput =
      failure.outputFolderGone ? folder_.File("gone/usersound.dat") : folder_.File("failed.dat");
  EXPECT_FALSE(Convert(failure.route, Input(failure.input), failedOutput));
  EXPECT_FALSE(std::filesystem::exists(failedOutput));

  ASSERT_TRUE(Convert(Route::kWav, wav, folder_.File("wav-after.dat")));
  ASSERT_TRUE(Convert(Route::kMp3, mp3, folder_.File("mp3-after.dat")));
  EXPECT_EQ(ReadFile(folder_.File("wav-after.dat")), ReadFile(folder_.File("wav-before.dat")));
  EXPECT_EQ(ReadFile(folder_.File("mp3-after.dat")), ReadFile(folder_.File("mp3-before.dat")));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ConversionAfterFailureTest,
    testing::Values(
        FailureCase{"WavMissing", Route::kWav, "missing.wav", false},
        FailureCase{"WavRefusedFormat", Route::kWav, "float.wav", false},
        FailureCase{"WavOutputFolderGone", Route::kWav, "song.wav", true},
        FailureCase{"Mp3Missing", Route::kMp3, "missing.mp3", false},
        FailureCase{"Mp3NotASound", Route::kMp3, kMp3Fixtures + "/text_named.mp3", false},
        FailureCase{"Mp3WithoutAudio", Route::kMp3, kMp3Fixtures + "/image_named.mp3", false},
        FailureCase{"Mp3OutputFolderGone", Route::kMp3, kMp3Fixtures + "/vbr_44k_stereo.mp3",
                    true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
