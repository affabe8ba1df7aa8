/*
 * Checks the console message boxes, which write the caption and text as one line to a stream and
 * answer Ok whatever the buttons, and the process-wide service that routes ShowMessageBox and
 * ShowError to a scripted double while it exists.
 */
#include "platform/console_message_boxes.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/scripted_message_boxes.h"

namespace {

TEST(ConsoleMessageBoxesTest, PrintsCaptionAndTextAndAnswersOk) {
  std::ostringstream out;
  platform::ConsoleMessageBoxes console(out);
  const auto answer = console.Show({.text = u"保存ファイルが開けません",
                                    .caption = u"ERROR",
                                    .buttons = platform::MessageButtons::OkCancel});
  EXPECT_EQ(answer, platform::MessageAnswer::Ok);
  EXPECT_EQ(out.str(), "ERROR: 保存ファイルが開けません\n");
}

TEST(MessageBoxServiceTest, InstalledServiceReceivesBoxesUntilRemoved) {
  {
    // While this object lives it receives every box and answers from its scripted list; once the
    // block ends, the console boxes are current again.
    ScriptedMessageBoxes boxes;
    boxes.answers = {platform::MessageAnswer::Cancel};
    EXPECT_EQ(platform::ShowMessageBox({.text = u"q", .caption = u"c",
                                        .buttons = platform::MessageButtons::OkCancel}),
              platform::MessageAnswer::Cancel);
    // ShowError fills in the rest of the box itself: caption ERROR, an Ok button only, no icon and
    // no owner.
    platform::ShowError(u"e");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].caption, u"ERROR");
    EXPECT_EQ(boxes.shown[1].buttons, platform::MessageButtons::Ok);
    EXPECT_EQ(boxes.shown[1].icon, platform::MessageIcon::None);
    EXPECT_EQ(boxes.shown[1].owner, nullptr);
  }
  EXPECT_NE(dynamic_cast<platform::ConsoleMessageBoxes*>(&platform::CurrentMessageBoxes()),
            nullptr);
}

}  // namespace
