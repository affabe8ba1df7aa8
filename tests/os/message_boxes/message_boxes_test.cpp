#include "os/message_boxes/console_message_boxes.h"

#include <gtest/gtest.h>

#include <sstream>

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
