#include "os/message_boxes/console_message_boxes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>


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

namespace {

// The system's reason in the language the environment asks for, where the
// C library has it (Debian's libc-l10n); English where it has not, and for
// reasons of our own.
TEST(MessageDetailTest, SaysTheSystemsReasonInTheUsersLanguage) {
  struct Row {
    const char* name;
    const char* lcAll;  // null: unset
    const char* lang;
    const char* language;
    std::string expected;
  };
  const std::string english = "曲.wav: open: No such file or directory";
  const std::string japanese = "曲.wav: open: そのようなファイルやディレクトリはありません";
  const Row rows[] = {
      {"C locale", nullptr, "C", nullptr, english},
      {"language list under C.UTF-8", nullptr, "C.UTF-8", "ja", japanese},
      {"LC_ALL=C before the language list", "C", "C.UTF-8", "ja", english},
      {"a locale that is not installed", nullptr, "xx_XX.UTF-8", nullptr, english},
  };
  const bool translated =
      std::filesystem::exists("/usr/share/locale/ja/LC_MESSAGES/libc.mo");
  const os::MessageDetail detail = os::SystemFailure(u"曲.wav", "open", ENOENT);
  EXPECT_EQ(detail.ToText(), english);
  EXPECT_EQ(detail.systemError, ENOENT);
  for (const Row& row : rows) {
    if (row.expected == japanese && !translated) continue;
    for (const auto& [name, value] :
         {std::pair{"LC_ALL", row.lcAll}, {"LANG", row.lang}, {"LANGUAGE", row.language}}) {
      if (value != nullptr) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
    ::unsetenv("LC_MESSAGES");
    EXPECT_EQ(detail.ToUserText(), row.expected) << row.name;
    const os::MessageDetail ours{.subject = u"曲.wav", .reason = "no audio"};
    EXPECT_EQ(ours.ToUserText(), "曲.wav: no audio") << row.name;
  }
  if (!translated) GTEST_SKIP() << "no Japanese texts of the C library (libc-l10n)";
}

}  // namespace
