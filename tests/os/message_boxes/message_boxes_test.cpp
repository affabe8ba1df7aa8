#include "os/message_boxes/console_message_boxes.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "os/service.h"
#include "support/scripted_message_boxes.h"

namespace {

TEST(ConsoleMessageBoxesTest, PrintsCaptionAndTextAndAnswersOk) {
  std::ostringstream out;
  os::ConsoleMessageBoxes console(out);
  const auto answer = console.Show({.text = u"保存ファイルが開けません",
                                    .caption = u"ERROR",
                                    .buttons = os::MessageButtons::OkCancel});
  EXPECT_EQ(answer, os::MessageAnswer::Ok);
  EXPECT_EQ(out.str(), "ERROR: 保存ファイルが開けません\n");
}

TEST(MessageBoxServiceTest, InstalledServiceReceivesBoxesUntilRemoved) {
  {
    ScriptedMessageBoxes boxes;
    boxes.answers = {os::MessageAnswer::Cancel};
    EXPECT_EQ(os::ShowMessageBox({.text = u"q", .caption = u"c",
                                        .buttons = os::MessageButtons::OkCancel}),
              os::MessageAnswer::Cancel);
    os::ShowError(u"e");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].caption, u"ERROR");
    EXPECT_EQ(boxes.shown[1].buttons, os::MessageButtons::Ok);
    EXPECT_EQ(boxes.shown[1].icon, os::MessageIcon::None);
    EXPECT_EQ(boxes.shown[1].owner, nullptr);
  }
  // The service installed before (the console one of the test program) is back.
  EXPECT_NE(dynamic_cast<os::ConsoleMessageBoxes*>(&os::Service<os::MessageBoxes>::Get()),
            nullptr);
}

}  // namespace

namespace {

TEST(ConsoleMessageBoxesTest, PrintsTheDetailAfterTheTextOnTheSameLine) {
  std::ostringstream out;
  os::ConsoleMessageBoxes console(out);
  console.Show({.text = u"ファイルが開けません",
                .caption = u"ERROR",
                .detail = {.subject = u"曲.wav", .step = "open", .reason = "No such file or directory"}});
  EXPECT_EQ(out.str(), "ERROR: ファイルが開けません: 曲.wav: open: No such file or directory\n");
}

// Where ShowError() takes the parts of its detail from.
struct DetailCase {
  const char* name;
  const char16_t* subject;  // of a MessageSubject around the box; null for none
  const char* notedReason;  // noted before the box; null for none
  os::MessageDetail given;  // the detail the caller passes
  std::string expected;     // MessageDetail::ToText() of the box shown
};

class ShowErrorDetailTest : public testing::TestWithParam<DetailCase> {};

TEST_P(ShowErrorDetailTest, FillsWhatTheCallerLeftEmpty) {
  const DetailCase& c = GetParam();
  ScriptedMessageBoxes boxes;
  std::optional<os::MessageSubject> subject;
  if (c.subject != nullptr) subject.emplace(c.subject);
  if (c.notedReason != nullptr) os::NoteFailure("decode", c.notedReason);
  os::ShowError(u"出力に失敗しました", nullptr, c.given);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, u"出力に失敗しました");
  EXPECT_EQ(boxes.shown[0].detail.ToText(), c.expected);
  // The noted failure went with the box.
  EXPECT_FALSE(os::TakeNotedFailure().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ShowErrorDetailTest,
    testing::Values(
        DetailCase{"Nothing", nullptr, nullptr, {}, ""},
        DetailCase{"SubjectOnly", u"/sd/usersound.dat", nullptr, {}, "/sd/usersound.dat"},
        DetailCase{"NotedFailureWithItsStep", u"song.mp3", "Invalid data", {},
                   "song.mp3: decode: Invalid data"},
        DetailCase{"CallersReasonBeatsTheNotedOne", u"song.wav", "stale",
                   {.step = "write", .reason = "No space left on device"},
                   "song.wav: write: No space left on device"},
        DetailCase{"CallersSubjectBeatsTheScope", u"outer", nullptr,
                   {.subject = u"inner", .reason = "why"}, "inner: why"}),
    [](const testing::TestParamInfo<DetailCase>& info) { return std::string(info.param.name); });

TEST(MessageSubjectTest, InnermostSubjectWinsAndTheOuterComesBack) {
  EXPECT_EQ(os::CurrentMessageSubject(), nullptr);
  const os::MessageSubject outer(u"input.wav");
  {
    const os::MessageSubject inner(u"output.dat");
    EXPECT_EQ(*os::CurrentMessageSubject(), u"output.dat");
  }
  EXPECT_EQ(*os::CurrentMessageSubject(), u"input.wav");
}

TEST(MessageSubjectTest, EachThreadHasItsOwn) {
  const os::MessageSubject subject(u"main thread's file");
  os::NoteFailure("open", "main thread's reason");
  std::thread other([] {
    EXPECT_EQ(os::CurrentMessageSubject(), nullptr);
    EXPECT_FALSE(os::TakeNotedFailure().has_value());
  });
  other.join();
  EXPECT_EQ(os::TakeNotedFailure()->reason, "main thread's reason");
}

}  // namespace
