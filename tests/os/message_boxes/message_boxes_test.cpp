#include "os/message_boxes/console_message_boxes.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>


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

TEST(ErrorBoxTest, IsTheUsualFailureBox) {
  const os::MessageBoxRequest box = os::ErrorBox(u"e");
  EXPECT_EQ(box.text, u"e");
  EXPECT_EQ(box.caption, u"ERROR");
  EXPECT_EQ(box.buttons, os::MessageButtons::Ok);
  EXPECT_EQ(box.icon, os::MessageIcon::None);
  EXPECT_EQ(box.owner, nullptr);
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

// A box that work returns as data belongs to the front end's window only
// when it says so; everything else goes over as it is.
TEST(RequestForTest, OwnerOnlyWhereTheMessageAsksForIt) {
  auto* window = reinterpret_cast<os::OwnerWindow*>(0x1000);
  const os::BoxMessage own{.text = u"出力が完了しました",
                           .caption = u"終了",
                           .detail = {.subject = u"in.wav", .step = "open", .reason = "why"},
                           .ownedByFrontEnd = true};
  const os::MessageBoxRequest owned = os::RequestFor(own, window);
  EXPECT_EQ(owned.text, own.text);
  EXPECT_EQ(owned.caption, u"終了");
  EXPECT_EQ(owned.buttons, os::MessageButtons::Ok);
  EXPECT_EQ(owned.icon, os::MessageIcon::None);
  EXPECT_EQ(owned.owner, window);
  EXPECT_EQ(owned.detail, own.detail);

  const os::BoxMessage loose{.text = u"取り扱えないファイル形式です"};
  const os::MessageBoxRequest ownerless = os::RequestFor(loose, window);
  EXPECT_EQ(ownerless.caption, u"ERROR");
  EXPECT_EQ(ownerless.owner, nullptr);
}

}  // namespace
