/*
 * Tests two path-text helpers: GetPathExtension gives the last component's text from its last dot
 * onward, and ContainsIgnoringCase looks for one text inside another without regard to case. Each
 * ExtensionCase row runs as its own test, named by its label.
 */
#include "reading/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ExtensionCase {
  const char* label;
  std::string path;
  std::string extension;
};

// Makes a failing case print by its label, never by its path bytes, such as the non-UTF-8 ones.
void PrintTo(const ExtensionCase& c, std::ostream* out) { *out << c.label; }

class GetPathExtensionTest : public testing::TestWithParam<ExtensionCase> {};

TEST_P(GetPathExtensionTest, FindsLastDotOfLastComponent) {
  EXPECT_EQ(GetPathExtension(GetParam().path), GetParam().extension);
}

// Traced: in "/home/a.b/song" the only dot is in a folder, giving ""; "song." gives "."; after the
// last dot, blanks and brackets stay part of the extension.
INSTANTIATE_TEST_SUITE_P(
    Paths, GetPathExtensionTest,
    testing::Values(
        ExtensionCase{"Plain", "/home/a/song.mp3", ".mp3"},
        ExtensionCase{"LastDotWins", "/home/a/song.mp3.txt", ".txt"},
        ExtensionCase{"DotInFolderOnly", "/home/a.b/song", ""},
        ExtensionCase{"NoDot", "song", ""},
        ExtensionCase{"TrailingDot", "song.", "."},
        ExtensionCase{"Japanese", "/media/カード/曲.WAV", ".WAV"},
        ExtensionCase{"NotUtf8", "/media/\xFF\xFE.wav", ".wav"},
        ExtensionCase{"BlankInExtension", "song.mp3 (1)", ".mp3 (1)"},
        ExtensionCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<ExtensionCase>& info) { return std::string(info.param.label); });

TEST(ContainsIgnoringCaseTest, MatchesAnywhereInAnyCase) {
  EXPECT_TRUE(ContainsIgnoringCase(".Mp3", ".MP3"));
  // The text searched comes first: ".mp3x" holds ".MP3", while ".mp" is too short to hold it.
  EXPECT_TRUE(ContainsIgnoringCase(".mp3x", ".MP3"));
  EXPECT_TRUE(ContainsIgnoringCase(".wave", ".WAV"));
  EXPECT_FALSE(ContainsIgnoringCase(".mp", ".MP3"));
  EXPECT_FALSE(ContainsIgnoringCase(".ogg", ".WAV"));
  EXPECT_FALSE(ContainsIgnoringCase("", ".WAV"));
}

}  // namespace
