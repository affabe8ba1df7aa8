/*
 * Runs FileToOpen over a table of command-line argument lists, with /home/u as the base folder.
 * Each case expects one of three results: no file, one absolute path, or a failure with an exact
 * message. A case with an empty error string expects success.
 */
#include "app/file_argument.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct FileArgumentCase {
  const char* name;
  std::vector<const char*> arguments;
  std::optional<std::string> file;  // made absolute against /home/u
  std::string error;                // when it fails
};

class FileArgumentTest : public testing::TestWithParam<FileArgumentCase> {};

TEST_P(FileArgumentTest, TakesOneFileOrSaysWhy) {
  const FileArgumentCase& c = GetParam();
  const auto taken = FileToOpen(c.arguments, "/home/u");
  // An expected error takes priority, so the file field is then ignored. The early return keeps
  // the test from dereferencing a result that holds only an error.
  if (!c.error.empty()) {
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error(), c.error);
    return;
  }
  // Success has two levels: the outer result must hold a value, and that value is itself empty
  // when no file was given, as in the None case.
  ASSERT_TRUE(taken.has_value()) << taken.error();
  if (!c.file) {
    EXPECT_FALSE(taken->has_value());
  } else {
    ASSERT_TRUE(taken->has_value());
    // The joined path keeps '..' as typed: music/../song.wav becomes /home/u/music/../song.wav,
    // not /home/u/song.wav.
    EXPECT_EQ((*taken)->native(), *c.file);
  }
}

// Each instance is named by its case's name field, so those names must be unique and made only of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Arguments, FileArgumentTest,
    testing::Values(
        FileArgumentCase{"None", {}, std::nullopt, ""},
        FileArgumentCase{"Absolute", {"/media/u/SD/song.mp3"}, "/media/u/SD/song.mp3", ""},
        FileArgumentCase{"Relative", {"music/../song.wav"}, "/home/u/music/../song.wav", ""},
        // A name that is not UTF-8 keeps its bytes.
        FileArgumentCase{"Latin1Name", {"caf\xe9.mp3"}, "/home/u/caf\xe9.mp3", ""},
        FileArgumentCase{"DashNameAfterEnd", {"--", "-x.mp3"}, "/home/u/-x.mp3", ""},
        FileArgumentCase{"UnknownOption", {"--verbose"}, std::nullopt,
                         "unknown option '--verbose'"},
        FileArgumentCase{"TwoFiles", {"a.mp3", "b.mp3"}, std::nullopt,
                         "one file at most, not 'a.mp3' and 'b.mp3'"},
        FileArgumentCase{"EmptyName", {""}, std::nullopt, "the file name is empty"}),
    [](const testing::TestParamInfo<FileArgumentCase>& info) { return info.param.name; });

}  // namespace
