// The Convert command's steps as the front ends run them: the checks before
// the output is chosen, the ends without a conversion, and the conversion,
// each ending in a result that carries every box to show, in order.
#include "convert/command_steps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "os/sound/media_reader_ffmpeg.h"
#include "os/sound/resampler_soxr.h"
#include "os/text/text_encoding.h"
#include "support/riff_builder.h"
#include "support/temp_folder.h"

namespace {

// The WAV file that the successful conversions read.
const std::string kWavFixture = std::string(SONVEXA_TEST_DATA_DIR) + "/wav/u8_mono_8000.wav";

using Texts = std::vector<std::u16string>;

// Box texts in order, so one comparison checks both the count and the sequence.
Texts TextsOf(const ConversionResult& result) {
  Texts texts;
  for (const os::BoxMessage& message : result.messages) texts.push_back(message.text);
  return texts;
}

class ConvertCommandTest : public testing::Test {
 protected:
  // Every request uses the same model profile and the user-sound kind, takes no excerpt, and drops
  // trace lines.
  ConversionRequest Request(const std::string& input, const std::string& output) const {
    return {.input = std::filesystem::path(input),
            .output = std::filesystem::path(output),
            .profile = LookupModelProfile(u"KM520S"),
            .kind = SoundKind::kUserSound,
            .excerpt = {},
            .reporter = {.traceLine = [](std::string_view) {}}};
  }

  TempFolder folder_;
  os::SoxrResamplerFactory resamplers_;
  os::FfmpegMediaReaderFactory mediaReaders_;
  // Members are built in declaration order, so resamplers_ and mediaReaders_ exist before
  // libraries_ is built from them.
  const SoundLibraries libraries_{.resamplers = resamplers_, .mediaReaders = mediaReaders_};
};

// A written file yields exactly one box: the completion summary, owned by the front end and with
// no detail.
TEST_F(ConvertCommandTest, WrittenOutputEndsWithTheCompletionBox) {
  const std::string output = folder_.File("usersound.dat");
  const ConversionResult result = Convert(Request(kWavFixture, output), libraries_);
  EXPECT_EQ(result.outcome, ConversionOutcome::kWritten);
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].text, u"出力が完了しました");
  EXPECT_EQ(result.messages[0].caption, u"終了");
  EXPECT_TRUE(result.messages[0].ownedByFrontEnd);
  EXPECT_TRUE(result.messages[0].detail.empty());
  EXPECT_TRUE(std::filesystem::exists(output));
}

// The checks that come before the output is chosen end the command there,
// each with its one summary box; the others let it go on.
TEST_F(ConvertCommandTest, InputChecksBeforeTheOutputIsChosen) {
  // A folder whose name carries a sound extension, and a file with an extension that no route
  // takes.
  std::filesystem::create_directory(folder_.File("album.mp3"));
  WriteFile(folder_.File("song.mid"), "MThd");
  struct Case {
    const char* name;
    ConversionInput input;
    std::optional<ConversionOutcome> outcome;  // nothing: the command goes on
    std::u16string summary;
    std::string reason;
  };
  const Case cases[] = {
      {"NoInput", std::filesystem::path(), ConversionOutcome::kNoInputFile,
       u"音楽ファイルが選択されていません", ""},
      {"NoExtension", std::filesystem::path("/music/song"), ConversionOutcome::kFailed,
       u"出力に失敗しました", "No such file or directory"},
      {"Folder", std::filesystem::path(folder_.File("album.mp3/")), ConversionOutcome::kFailed,
       u"出力に失敗しました", "Is a directory"},
      {"Device", std::filesystem::path("/dev/zero"), ConversionOutcome::kFailed,
       u"出力に失敗しました", "not a sound file but a character device"},
      // Only the command line takes "-" for standard input.
      {"DashIsAFileName", std::filesystem::path("-"), ConversionOutcome::kFailed,
       u"出力に失敗しました", "No such file or directory"},
      // Its extension is judged once the output is chosen.
      {"OtherExtension", std::filesystem::path(folder_.File("song.mid")), std::nullopt, u"", ""},
      {"Wav", std::filesystem::path(kWavFixture), std::nullopt, u"", ""},
      {"StandardInput", StandardInput{}, std::nullopt, u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A result comes back only when the command must end; nullopt lets it go on to choosing the
    // output.
    const std::optional<ConversionResult> ended = CheckInputBeforeOutput(c.input);
    // Checks that the command ends exactly when the case expects, before c.outcome is
    // dereferenced.
    ASSERT_EQ(ended.has_value(), c.outcome.has_value());
    if (!ended) continue;
    EXPECT_EQ(ended->outcome, *c.outcome);
    ASSERT_EQ(TextsOf(*ended), Texts{c.summary});
    EXPECT_EQ(ended->messages[0].caption, u"ERROR");
    EXPECT_TRUE(ended->messages[0].ownedByFrontEnd);
    EXPECT_EQ(ended->messages[0].detail.reason, c.reason);
  }
}

TEST_F(ConvertCommandTest, NoOutputAndCancellationEndWithTheirSummary) {
  // EndedResult builds the end of a command with no conversion: one summary box for the outcome.
  const ConversionResult none = EndedResult(ConversionOutcome::kFailed);
  EXPECT_EQ(TextsOf(none), Texts{u"出力に失敗しました"});
  const ConversionResult cancelled = EndedResult(ConversionOutcome::kCancelled);
  EXPECT_EQ(cancelled.outcome, ConversionOutcome::kCancelled);
  EXPECT_EQ(TextsOf(cancelled), Texts{u"変換をキャンセルしました"});
  EXPECT_EQ(cancelled.messages[0].caption, u"ERROR");
}

// An output named like the old cancel mark is a file like any other.
TEST_F(ConvertCommandTest, AnOutputNamedCancelIsWritten) {
  const std::string output = folder_.File("CANCEL");
  const ConversionResult result = Convert(Request(kWavFixture, output), libraries_);
  EXPECT_EQ(result.outcome, ConversionOutcome::kWritten);
  EXPECT_TRUE(std::filesystem::exists(output));
}

// "-" is standard output only as StandardOutput: a path of that name is a
// file.
TEST_F(ConvertCommandTest, AnOutputPathNamedDashIsAFile) {
  const std::filesystem::path current = std::filesystem::current_path();
  // The current directory is process-wide, so it is switched only around the call that resolves
  // the relative "-" and is restored before the checks.
  std::filesystem::current_path(folder_.path());
  const ConversionResult result = Convert(Request(kWavFixture, "-"), libraries_);
  std::filesystem::current_path(current);
  EXPECT_EQ(result.outcome, ConversionOutcome::kWritten);
  EXPECT_TRUE(std::filesystem::exists(folder_.path() / "-"));
}

TEST_F(ConvertCommandTest, AnInputNoRouteTakesIsRefusedWithItsReason) {
  WriteFile(folder_.File("song.mid"), "MThd");
  const std::string input = folder_.File("song.mid");
  const ConversionResult result = Convert(Request(input, folder_.File("usersound.dat")), libraries_);
  EXPECT_EQ(result.outcome, ConversionOutcome::kFailed);
  ASSERT_EQ(TextsOf(result), Texts{u"出力に失敗しました"});
  // The detail names the input in UTF-16, and the reason lists the extensions that choose a route.
  EXPECT_EQ(result.messages[0].detail.subject, os::Utf8ToUtf16(input));
  EXPECT_EQ(result.messages[0].detail.reason,
            "not a sound file by its extension (the extension decides the route: .mp3, "
            ".wav, .flac, .m4a, .mp4, .aac, .ogg, .oga, .opus, .aif, .aiff or .wv)");
  EXPECT_FALSE(std::filesystem::exists(folder_.File("usersound.dat")));
}

TEST_F(ConvertCommandTest, NeverWritesOverTheInputWhateverItsName) {
  const std::string song = folder_.File("song.wav");
  std::filesystem::copy_file(kWavFixture, song);
  // The symlink and the hard link give the same file two more names.
  std::filesystem::create_symlink("song.wav", folder_.File("link.wav"));
  std::filesystem::create_hard_link(song, folder_.File("usersound.dat"));
  const std::string before = ReadFile(song);
  struct Case {
    std::string input, output;
  };
  // Each pair names one file twice: the same path, a symlink as input, a path through ".", and a
  // hard link as output.
  for (const auto& [input, output] : {Case{song, song}, Case{folder_.File("link.wav"), song},
                                      Case{song, (folder_.path() / "." / "song.wav").string()},
                                      Case{song, folder_.File("usersound.dat")}}) {
    SCOPED_TRACE(input + " -> " + output);
    const ConversionResult result = Convert(Request(input, output), libraries_);
    EXPECT_EQ(result.outcome, ConversionOutcome::kFailed);
    ASSERT_EQ(TextsOf(result), Texts{u"出力に失敗しました"});
    EXPECT_EQ(result.messages[0].caption, u"ERROR");
    // The reason quotes both paths as given, not as resolved.
    EXPECT_EQ(result.messages[0].detail.reason, "the output '" + output +
                                                    "' is the same file as the input '" + input +
                                                    "'; the input is never written over");
  }
  // The input's bytes are unchanged after all four refusals.
  EXPECT_EQ(ReadFile(song), before);
}

// The boxes of the work come first, in their order, each with its why; the
// summary follows without one of its own.
TEST_F(ConvertCommandTest, WorkBoxesComeBeforeTheSummary) {
  const std::string input = folder_.File("nofmt.wav");
  // A RIFF WAVE with a 64-byte data chunk and no fmt chunk; reading it gives two work boxes before
  // the summary.
  WriteFile(input, riff::RiffWave(riff::Chunk("data", std::string(64, '\0'))));
  const ConversionResult result = Convert(Request(input, folder_.File("usersound.dat")), libraries_);
  EXPECT_EQ(result.outcome, ConversionOutcome::kFailed);
  EXPECT_EQ(TextsOf(result), (Texts{u"取り扱えないファイル形式です", u"取り扱えないファイル形式です",
                                    u"出力に失敗しました"}));
  // Work boxes are not owned by the front end and name the input; the summary is owned and has an
  // empty detail.
  EXPECT_FALSE(result.messages[0].ownedByFrontEnd);
  EXPECT_EQ(result.messages[0].detail.subject, os::Utf8ToUtf16(input));
  EXPECT_TRUE(result.messages[2].ownedByFrontEnd);
  EXPECT_TRUE(result.messages[2].detail.empty());
}

// The dialog converts on a worker thread and shows the boxes on its own:
// the MP3 route's reason travels with the result.
TEST_F(ConvertCommandTest, ReasonOfAConversionOnAnotherThreadComesWithItsResult) {
  const std::string input = folder_.File("gone.mp3");
  const ConversionRequest request = Request(input, folder_.File("usersound.dat"));
  ConversionResult result;
  // join() finishes the worker before result is read, so the test sees only what the result
  // brought from the other thread.
  std::thread([&] { result = Convert(request, libraries_); }).join();

  EXPECT_EQ(result.outcome, ConversionOutcome::kFailed);
  ASSERT_EQ(TextsOf(result), Texts{u"出力に失敗しました"});
  // ToText joins subject, step and reason with ": "; gone.mp3 is never created, so the open step
  // fails.
  EXPECT_EQ(result.messages[0].detail.ToText(), input + ": open: No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "usersound.dat"));
}

TEST_F(ConvertCommandTest, PathTextsThatNameNoPathEndTheCommand) {
  // A lone UTF-16 high surrogate, which no path can hold.
  const std::u16string stray(1, char16_t{0xD800});
  for (const auto& [role, text] : {std::pair{PathRole::kInput, u"入力ファイル名が取得できません"},
                                   std::pair{PathRole::kOutput, u"出力ファイル名が取得できません"}}) {
    const auto path = PathOfText(u"/music/" + stray + u".wav", role);
    ASSERT_FALSE(path.has_value());
    // Each role has its own first box, followed by the failure summary.
    EXPECT_EQ(TextsOf(path.error()), (Texts{text, u"出力に失敗しました"}));
    EXPECT_TRUE(path.error().messages[0].ownedByFrontEnd);
  }
  // A name that is not UTF-8 keeps its bytes.
  const auto bytes = PathOfText(u"/sd/out\xDCFF.dat", PathRole::kOutput);
  ASSERT_TRUE(bytes.has_value());
  // The code unit 0xDCFF comes back as the single byte 0xFF in the native path.
  EXPECT_EQ(bytes->native(), "/sd/out\xFF.dat");
}

}  // namespace
