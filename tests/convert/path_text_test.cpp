/*
 * Table-driven checks of two path helpers. GetPathExtension should return the text from the last
 * dot of the last path component, dot included, or empty when that component has no dot.
 * ContainsIgnoringCase should find its second argument anywhere in its first, in any letter case.
 */
#include "convert/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ExtensionCase {
  const char* label;
  std::u16string path;
  std::u16string extension;
};

// Lets gtest print a failing case by its label instead of dumping the UTF-16 strings.
void PrintTo(const ExtensionCase& c, std::ostream* out) { *out << c.label; }

class GetPathExtensionTest : public testing::TestWithParam<ExtensionCase> {};

TEST_P(GetPathExtensionTest, FindsLastDotOfLastComponent) {
  EXPECT_EQ(GetPathExtension(GetParam().path), GetParam().extension);
}

// Each label also names its test, so labels must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Paths, GetPathExtensionTest,
    testing::Values(
        ExtensionCase{"Plain", u"/home/a/song.mp3", u".mp3"},
        ExtensionCase{"LastDotWins", u"/home/a/song.mp3.txt", u".txt"},
        ExtensionCase{"DotInFolderOnly", u"/home/a.b/song", u""},
        ExtensionCase{"NoDot", u"song", u""},
        ExtensionCase{"TrailingDot", u"song.", u"."},
        ExtensionCase{"Japanese", u"/media/カード/曲.WAV", u".WAV"},
        ExtensionCase{"BlankInExtension", u"song.mp3 (1)", u".mp3 (1)"},
        ExtensionCase{"Empty", u"", u""}),
    [](const testing::TestParamInfo<ExtensionCase>& info) { return std::string(info.param.label); });

TEST(ContainsIgnoringCaseTest, MatchesAnywhereInAnyCase) {
  EXPECT_TRUE(ContainsIgnoringCase(u".Mp3", u".MP3"));
  EXPECT_TRUE(ContainsIgnoringCase(u".mp3x", u".MP3"));
  EXPECT_TRUE(ContainsIgnoringCase(u".wave", u".WAV"));
  EXPECT_TRUE(ContainsIgnoringCase(u"xCanCeLx", u"CANCEL"));
  // A needle longer than the text never matches: ".mp" lacks the final "3".
  EXPECT_FALSE(ContainsIgnoringCase(u".mp", u".MP3"));
  EXPECT_FALSE(ContainsIgnoringCase(u".ogg", u".WAV"));
  EXPECT_FALSE(ContainsIgnoringCase(u"", u".WAV"));
}

}  // namespace
