// sonvexa-convert on the MP3 fixtures: the real binary, the real reader and
// the real converter.  Each file ends in a converted sound of the right rate,
// length and tone, or in the route's failure with its trace lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/mp3_fixture_tones.h"
#include "support/pcm_channels.h"

// Declared here so posix_spawn can pass the test's own environment to the child.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// SONVEXA_TEST_DATA_DIR comes from the build; each case names a file in this folder.
const std::string kFixtures = std::string(SONVEXA_TEST_DATA_DIR) + "/mp3/";

struct RunResult {
  // Stays -1 when the spawn fails or the child ends by a signal, so the exit-status checks fail in
  // those cases.
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// True when `out` is `ending` followed by "Wrote N bytes of audio data.\n".
bool IsDecodingTrace(const std::string& out, const std::string& ending) {
  const std::string wrote = "Wrote ";
  const std::string bytes = " bytes of audio data.\n";
  if (!out.starts_with(ending + wrote) || !out.ends_with(bytes)) return false;
  const std::size_t first = ending.size() + wrote.size();
  // Requires at least one digit and keeps the substr length from wrapping when the two fixed parts
  // overlap. With ending "End of input file.\n" (19 bytes), the number starts at 25 and the suffix
  // is 22 bytes, so anything under 48 bytes is refused. An example is the 46-byte text where
  // "Wrote " and " bytes" share their space.
  if (out.size() < first + bytes.size() + 1) return false;
  const std::string number = out.substr(first, out.size() - first - bytes.size());
  return number.find_first_not_of("0123456789") == std::string::npos;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs sonvexa-convert with `arguments`, standard output and error into files.
RunResult RunConvert(const std::vector<std::string>& arguments, const fs::path& directory) {
  const fs::path outFile = directory / "stdout.txt";
  const fs::path errFile = directory / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, descriptors 1 and 2 are opened on files in the case's folder, truncated so no
  // earlier run's text remains; they are read back after the child exits.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all = {SONVEXA_CONVERT_BINARY};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv needs mutable char pointers; they point into `all`, which outlives the posix_spawn call.
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);

  RunResult result;
  pid_t pid = 0;
  // argv[0] is the binary's full path, because posix_spawn, unlike posix_spawnp, does not search
  // PATH.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // On a failed spawn the result keeps exitStatus -1 and empty texts.
  if (spawned != 0) return result;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  result.out = ReadFile(outFile);
  result.err = ReadFile(errFile);
  return result;
}

// What the run must show: a written file, a written file after the type-change trace, or one of
// three failures that leave no file.
enum class Outcome { Written, TypeChange, NoAudioStream, OpenFails, Refused };

struct ConvertCase {
  const char* name;
  const char* file;
  const char* model;  // KIRU413P: 32000 Hz, KM520S: 44100 Hz
  Outcome outcome;
  // Frames are counted as output bytes / 2, two bytes per frame of one channel; 64000 at the 32000
  // Hz model and 88200 at 44100 Hz are both two seconds.
  std::size_t minFrames;  // of the output, at the model's rate
  std::size_t maxFrames;
};

// Lets gtest print a failing case by its name.
void PrintTo(const ConvertCase& c, std::ostream* out) { *out << c.name; }

class SonvexaConvertMp3Test : public testing::TestWithParam<ConvertCase> {
 protected:
  void SetUp() override {
    // Each case gets its own folder named after it; remove_all first drops anything left by an
    // earlier run.
    directory_ = fs::path(testing::TempDir()) / (std::string("sonvexa_convert_mp3_") + GetParam().name);
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path directory_;
};

TEST_P(SonvexaConvertMp3Test, ConvertsOrFailsAsTheRouteSays) {
  const ConvertCase& c = GetParam();
  const std::string input = kFixtures + c.file;
  const fs::path output = directory_ / "usersound.dat";
  const RunResult run = RunConvert({"-m", c.model, input, output.string()}, directory_);

  // Each failure is checked in full and returns early; only the two writing outcomes go on to the
  // checks below.
  switch (c.outcome) {
    case Outcome::OpenFails:
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.out, "Error opening input file: " + input + "\n");
      // One line that names the file and FFmpeg's reason.
      EXPECT_THAT(run.err, testing::MatchesRegex("ERROR: 出力に失敗しました: " + input +
                                                 ": open: [^\n]+\n"));
      EXPECT_FALSE(fs::exists(output));
      return;
    case Outcome::NoAudioStream:
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.out, "Failed, hr = 0xADABAC08\n");  // AVERROR_STREAM_NOT_FOUND
      EXPECT_EQ(run.err, "ERROR: 出力に失敗しました: " + input + ": decode: Stream not found\n");
      EXPECT_FALSE(fs::exists(output));
      return;
    case Outcome::Refused:
      EXPECT_EQ(run.exitStatus, 1);
      // The full decoding trace is printed before the refusal, and the refusal leaves no output
      // file.
      EXPECT_TRUE(IsDecodingTrace(run.out, "End of input file.\n")) << run.out;
      EXPECT_EQ(run.err, "ERROR: 取り扱えないファイル形式です: " + input +
                             ": a \"fmt \" chunk of 40 bytes is no PCM format record\n"
                             "ERROR: 出力に失敗しました\n");
      EXPECT_FALSE(fs::exists(output));
      return;
    case Outcome::Written:
    case Outcome::TypeChange:
      break;
  }

  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // A type change ends decoding with its own trace line, yet the run still exits 0 and writes the
  // part decoded before it.
  const std::string ending = c.outcome == Outcome::TypeChange
                                 ? "Type change - not supported by WAVE file format.\n"
                                 : "End of input file.\n";
  EXPECT_TRUE(IsDecodingTrace(run.out, ending)) << run.out;
  EXPECT_EQ(run.err, "終了: 出力が完了しました\n");

  const std::string raw = ReadFile(output);
  // The span views raw's bytes, so raw must outlive it.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(raw.data()),
                                            raw.size());
  EXPECT_EQ(raw.size() % 2, 0u);
  // Equal bounds ask for an exact length; wider ones accept a range of lengths for that file.
  EXPECT_GE(raw.size() / 2, c.minFrames);
  EXPECT_LE(raw.size() / 2, c.maxFrames);
  // Any model but the 32000 Hz one is taken as 44100 Hz, which fits the two models the cases use.
  const double rate = std::string(c.model) == "KIRU413P" ? 32000 : 44100;
  const Mp3FixtureTone known = ToneOfMp3Fixture(c.file);
  // Channel 0 of the one-channel output must carry the fixture's known tone at least as clearly as
  // that fixture's threshold.
  EXPECT_GE(SignalToNoiseDb(ChannelOf(bytes, 1, 0), rate, known.tone), known.minimumSnrDb);
}

// The last argument names each test after its case, so case names must be unique and valid as test
// names.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, SonvexaConvertMp3Test,
    testing::Values(
        ConvertCase{"Cbr44kStereoTo32k", "cbr_44k_stereo.mp3", "KIRU413P", Outcome::Written, 64000, 64000},
        ConvertCase{"Vbr44kStereoTo44k", "vbr_44k_stereo.mp3", "KM520S", Outcome::Written, 88200, 88200},
        ConvertCase{"Mpeg2Mono22kTo32k", "mpeg2_22k_mono.mp3", "KIRU413P", Outcome::Written, 64000, 67345},
        ConvertCase{"Mpeg25Mono8kTo44k", "mpeg25_8k_mono.mp3", "KM520S", Outcome::Written, 88200, 100901},
        ConvertCase{"Layer2StereoTo32k", "layer2_44k_stereo.mp3", "KIRU413P", Outcome::Written, 64000, 64836},
        ConvertCase{"Id3v2WithPictureTo44k", "id3v2_picture.mp3", "KM520S", Outcome::Written, 44100, 44100},
        ConvertCase{"Id3v1AndApeTo32k", "id3v1_ape.mp3", "KIRU413P", Outcome::Written, 32000, 33672},
        ConvertCase{"JunkBeforeTheFirstFrameTo44k", "junk_before_frame.mp3", "KM520S", Outcome::Written, 44100, 47556},
        ConvertCase{"TruncatedTo32k", "truncated.mp3", "KIRU413P", Outcome::Written, 32000, 33379},
        ConvertCase{"TypeChangeKeepsTheFirstPart", "type_change.mp3", "KM520S", Outcome::TypeChange, 44100, 46404},
        ConvertCase{"WavNamedMp3To32k", "wav_named.mp3", "KIRU413P", Outcome::Written, 32000, 32000},
        ConvertCase{"ThreeChannelWavIsRefused", "three_channel_wav.mp3", "KM520S", Outcome::Refused, 0, 0},
        ConvertCase{"ImageWithoutAudio", "image_named.mp3", "KM520S", Outcome::NoAudioStream, 0, 0},
        ConvertCase{"FreeFormatIsNotRead", "free_format_44k.mp3", "KM520S", Outcome::OpenFails, 0, 0},
        ConvertCase{"TextNamedMp3", "text_named.mp3", "KM520S", Outcome::OpenFails, 0, 0},
        ConvertCase{"EmptyFile", "empty.mp3", "KM520S", Outcome::OpenFails, 0, 0},
        ConvertCase{"MissingFile", "no_such_file.mp3", "KM520S", Outcome::OpenFails, 0, 0}),
    [](const testing::TestParamInfo<ConvertCase>& info) { return info.param.name; });

}  // namespace
