/*
 * Tests RunConvertCommand, the Convert command as a front end drives it. The command checks the
 * input, asks the front end for an output path, and hands the conversion to the front end's
 * RunConversion. It ends with one summary box, which ScriptedMessageBoxes records. The command
 * reads the model and output kind from g_modelName and g_outputKind, which each case sets first.
 * The split form (PrepareConversion, RunPreparedConversion, ShowConvertSummary) lets a dialog
 * convert on another thread and show the summary itself, with the route's reason carried in
 * ConversionDone.
 */
#include "convert/convert_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <variant>

#include "os/text/text_encoding.h"
#include "selection/app_state.h"
#include "support/scripted_message_boxes.h"
#include "support/temp_folder.h"

namespace {

const std::string kWavFixture = std::string(SONVEXA_TEST_DATA_DIR) + "/wav/u8_mono_8000.wav";

// A front end that answers the output question from the test and records
// what the command asked of it.
class ScriptedFrontEnd final : public ConvertFrontEnd {
 public:
  // Records each question, so a test can tell whether the command got as far as choosing the
  // output.
  std::u16string ChooseOutputPath(const std::u16string& inputPath) override {
    askedFor.push_back(inputPath);
    return outputPath;
  }
  // Runs the conversion on the calling thread and counts it; a count of zero shows the command
  // stopped before converting.
  bool RunConversion(const std::function<bool()>& conversion) override {
    ++conversions;
    return conversion();
  }
  os::OwnerWindow* Owner() override { return owner; }

  // The test's answer to the output question: empty, the cancel text, or a path.
  std::u16string outputPath;
  os::OwnerWindow* owner = nullptr;
  std::vector<std::u16string> askedFor;
  int conversions = 0;
};

struct CommandCase {
  const char* name;
  std::u16string input;
  std::u16string output;  // what the front end answers; "@" is a file in the test's folder
  ConvertOutcome outcome;
  std::u16string summary;
  std::u16string caption;
  bool asksForOutput;
  bool converts;
};

class RunConvertCommandTest : public testing::TestWithParam<CommandCase> {
 protected:
  // The command reads these globals, so each case starts with the same model and output kind.
  void SetUp() override {
    g_modelName = u"KM520S";
    g_outputKind = 0;
  }
  TempFolder folder_;
  ScriptedMessageBoxes boxes_;
};

TEST_P(RunConvertCommandTest, MakesTheChecksInOrderAndEndsWithOneSummary) {
  const CommandCase& c = GetParam();
  const std::u16string written = os::Utf8ToUtf16((folder_.path() / "usersound.dat").string());
  ScriptedFrontEnd frontEnd;
  // "@" becomes usersound.dat in the case's folder, the one file whose existence is checked below.
  frontEnd.outputPath = c.output == u"@" ? written : c.output;

  EXPECT_EQ(RunConvertCommand(c.input, frontEnd), c.outcome);

  ASSERT_FALSE(boxes_.shown.empty());
  EXPECT_EQ(boxes_.shown.back().text, c.summary);
  EXPECT_EQ(boxes_.shown.back().caption, c.caption);
  EXPECT_EQ(frontEnd.askedFor.size(), c.asksForOutput ? 1u : 0u);
  EXPECT_EQ(frontEnd.conversions, c.converts ? 1 : 0);
  EXPECT_EQ(std::filesystem::exists(os::Utf16ToUtf8(written)),
            c.outcome == ConvertOutcome::kWritten);
}

// NoInput and NoExtension end before the question. NoOutputPath and Cancelled end after it without
// converting, and an answer of CANCEL ends as cancelled. The .ogg input is refused only once the
// output is chosen.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, RunConvertCommandTest,
    testing::Values(
        CommandCase{"NoInput", u"", u"@", ConvertOutcome::kNoInputFile,
                    u"音楽ファイルが選択されていません", u"ERROR", false, false},
        CommandCase{"NoExtension", u"/music/song", u"@", ConvertOutcome::kFailed,
                    u"出力に失敗しました", u"ERROR", false, false},
        CommandCase{"NoOutputPath", os::Utf8ToUtf16(kWavFixture), u"", ConvertOutcome::kFailed,
                    u"出力に失敗しました", u"ERROR", true, false},
        CommandCase{"Cancelled", os::Utf8ToUtf16(kWavFixture), u"CANCEL",
                    ConvertOutcome::kCancelled, u"変換をキャンセルしました", u"ERROR", true, false},
        CommandCase{"NeitherMp3NorWav", u"/music/song.ogg", u"@", ConvertOutcome::kFailed,
                    u"出力に失敗しました", u"ERROR", true, false},
        CommandCase{"Written", os::Utf8ToUtf16(kWavFixture), u"@", ConvertOutcome::kWritten,
                    u"出力が完了しました", u"終了", true, true}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(RunConvertCommandTest, FailedMp3RouteLeavesItsReasonOnTheSummary) {
  ScriptedFrontEnd frontEnd;
  frontEnd.outputPath = os::Utf8ToUtf16((folder_.path() / "usersound.dat").string());
  // gone.mp3 is never created, so the MP3 route fails at its open step, and that step and its
  // reason reach the one summary box.
  const std::u16string input = os::Utf8ToUtf16((folder_.path() / "gone.mp3").string());

  EXPECT_EQ(RunConvertCommand(input, frontEnd), ConvertOutcome::kFailed);

  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, u"出力に失敗しました");
  EXPECT_EQ(boxes_.shown[0].detail.subject, input);
  EXPECT_EQ(boxes_.shown[0].detail.step, "open");
  EXPECT_EQ(boxes_.shown[0].detail.reason, "No such file or directory");
}

TEST_F(RunConvertCommandTest, NeverWritesOverTheInputWhateverItsName) {
  const std::string song = folder_.File("song.wav");
  std::filesystem::copy_file(kWavFixture, song);
  std::filesystem::create_symlink("song.wav", folder_.File("link.wav"));
  // Three more names for the song: a symlink, and usersound.dat as a hard link.
  std::filesystem::create_hard_link(song, folder_.File("usersound.dat"));
  const std::string before = ReadFile(song);
  struct Case {
    std::string input, output;
  };
  for (const auto& [input, output] : {Case{song, song}, Case{folder_.File("link.wav"), song},
                                      Case{song, (folder_.path() / "." / "song.wav").string()},
                                      Case{song, folder_.File("usersound.dat")}}) {
    SCOPED_TRACE(input + " -> " + output);
    ScriptedFrontEnd frontEnd;
    frontEnd.outputPath = os::Utf8ToUtf16(output);
    // Each pair starts with no boxes, so the size check sees only its own summary.
    boxes_.shown.clear();

    EXPECT_EQ(RunConvertCommand(os::Utf8ToUtf16(input), frontEnd), ConvertOutcome::kFailed);

    // The sameness check comes before RunConversion is ever called.
    EXPECT_EQ(frontEnd.conversions, 0);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, u"出力に失敗しました");
    EXPECT_EQ(boxes_.shown[0].caption, u"ERROR");
    EXPECT_EQ(boxes_.shown[0].detail.reason, "the output '" + output +
                                                 "' is the same file as the input '" + input +
                                                 "'; the input is never written over");
  }
  EXPECT_EQ(ReadFile(song), before);
}

TEST_F(RunConvertCommandTest, AnInputNoRouteTakesIsRefusedWithItsReason) {
  std::filesystem::create_directory(folder_.File("album.mp3"));
  WriteFile(folder_.File("song.flac"), "fLaC");
  struct Case {
    std::string input, reason;
    bool asksForOutput;
  };
  // Missing paths, folders, devices and the literal "-" end before the output is asked for; the
  // .flac file passes until its extension is judged after the question.
  for (const auto& [input, reason, asksForOutput] :
       {Case{folder_.File("nothere"), "No such file or directory", false},
        Case{folder_.File("album.mp3/"), "Is a directory", false},
        Case{"/dev/zero", "not a sound file but a character device", false},
        Case{folder_.File("song.flac"), "not an MP3 or WAV file (the extension decides the route)",
             true},
        // Only the command line takes "-" for standard input.
        Case{"-", "No such file or directory", false}}) {
    SCOPED_TRACE(input);
    ScriptedFrontEnd frontEnd;
    frontEnd.outputPath = os::Utf8ToUtf16(folder_.File("usersound.dat"));
    boxes_.shown.clear();

    EXPECT_EQ(RunConvertCommand(os::Utf8ToUtf16(input), frontEnd), ConvertOutcome::kFailed);

    EXPECT_EQ(frontEnd.askedFor.size(), asksForOutput ? 1u : 0u);
    EXPECT_EQ(frontEnd.conversions, 0);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, u"出力に失敗しました");
    EXPECT_EQ(boxes_.shown[0].detail.subject, os::Utf8ToUtf16(input));
    EXPECT_EQ(boxes_.shown[0].detail.reason, reason);
  }
}

TEST_F(RunConvertCommandTest, ReasonOfARouteOnAnotherThreadReachesTheSummary) {
  // The dialog runs the route on a worker thread and shows the summary on
  // its own.
  class WorkerFrontEnd final : public ConvertFrontEnd {
   public:
    std::u16string ChooseOutputPath(const std::u16string&) override { return outputPath; }
    // Runs the conversion on its own thread and joins it before returning, as a dialog's worker
    // would.
    bool RunConversion(const std::function<bool()>& conversion) override {
      bool written = false;
      std::thread([&] { written = conversion(); }).join();
      return written;
    }
    std::u16string outputPath;
  } frontEnd;
  frontEnd.outputPath = os::Utf8ToUtf16(folder_.File("usersound.dat"));
  const std::u16string input = os::Utf8ToUtf16(folder_.File("gone.mp3"));

  EXPECT_EQ(RunConvertCommand(input, frontEnd), ConvertOutcome::kFailed);

  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].detail.subject, input);
  EXPECT_EQ(boxes_.shown[0].detail.step, "open");
  EXPECT_EQ(boxes_.shown[0].detail.reason, "No such file or directory");
}

// The dialog prepares on its own thread, converts on another one and comes
// back for the summary: the route's reason travels with the result.
TEST_F(RunConvertCommandTest, WorkOnAnotherThreadBringsItsReasonToTheSummary) {
  ScriptedFrontEnd frontEnd;
  frontEnd.outputPath = os::Utf8ToUtf16((folder_.path() / "usersound.dat").string());
  const std::u16string input = os::Utf8ToUtf16((folder_.path() / "gone.mp3").string());

  // A PreparedConversion means every check passed; the .mp3 extension picks the MP3 route, and no
  // box is shown yet.
  const auto prepared = PrepareConversion(input, frontEnd);
  ASSERT_TRUE(std::holds_alternative<PreparedConversion>(prepared));
  EXPECT_EQ(std::get<PreparedConversion>(prepared).route, ConversionRoute::kMp3);
  EXPECT_TRUE(boxes_.shown.empty());
  ConversionDone done;
  std::thread([&] {
    done = RunPreparedConversion(std::get<PreparedConversion>(prepared), frontEnd.Owner());
  }).join();
  // The conversion on the other thread shows no box; its reason stays in done.why until
  // ShowConvertSummary shows it.
  EXPECT_TRUE(boxes_.shown.empty());
  ShowConvertSummary(done.outcome, frontEnd.Owner(), done.why);

  EXPECT_EQ(done.outcome, ConvertOutcome::kFailed);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, u"出力に失敗しました");
  EXPECT_EQ(boxes_.shown[0].detail.subject, input);
  EXPECT_EQ(boxes_.shown[0].detail.step, "open");
  EXPECT_EQ(boxes_.shown[0].detail.reason, "No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "usersound.dat"));
}

TEST_F(RunConvertCommandTest, BoxesBelongToTheFrontEndsWindow) {
  // The test only compares this pointer and never uses it as a window; the box must record it as
  // its owner.
  os::OwnerWindow* const window = reinterpret_cast<os::OwnerWindow*>(0x1000);
  ScriptedFrontEnd frontEnd;
  frontEnd.owner = window;
  // An empty answer ends the command after the question, so exactly one box is shown.
  frontEnd.outputPath = u"";
  // Only the box's owner is under test, so the outcome is dropped.
  static_cast<void>(RunConvertCommand(os::Utf8ToUtf16(kWavFixture), frontEnd));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].owner, window);
}

}  // namespace
