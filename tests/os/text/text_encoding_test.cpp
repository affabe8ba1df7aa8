#include "os/text/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Utf8Case {
  const char* label;
  std::string bytes;
  std::u16string text;
};

void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.label; }

class Utf8ToUtf16Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16Test, Decodes) {
  EXPECT_EQ(os::Utf8ToUtf16(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToUtf16Test,
    testing::Values(
        Utf8Case{"Ascii", "KM520S", u"KM520S"},
        Utf8Case{"Japanese", "\xE3\x81\x9D\xE3\x81\xAE\xE4\xBB\x96", u"その他"},
        Utf8Case{"SupplementaryPlane", "\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
        Utf8Case{"LoneContinuation", "a\x80z", u"a\uFFFDz"},
        Utf8Case{"InvalidLead", "\xFF\xC0\xC1", u"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"CutShortAtEnd", "ab\xE3\x81", u"ab\uFFFD"},
        Utf8Case{"CutShortInside", "\xE3\x81Z", u"\uFFFDZ"},
        Utf8Case{"Overlong", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"Surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"Empty", "", u""}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.label); });

TEST(Utf16ToUtf8Test, EncodesAndRoundTrips) {
  const std::u16string text = u"ソノリカ/usersound \U0001F3B5.dat";
  EXPECT_EQ(os::Utf8ToUtf16(os::Utf16ToUtf8(text)), text);
  EXPECT_EQ(os::Utf16ToUtf8(u"終了"), "\xE7\xB5\x82\xE4\xBA\x86");
}

TEST(Utf16ToUtf8Test, UnpairedSurrogatesBecomeReplacement) {
  const std::u16string text{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
  EXPECT_EQ(os::Utf16ToUtf8(text), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

// ----- Paths -----

struct PathCase {
  const char* label;
  std::string bytes;
  std::u16string text;
};

class PathToUtf16Test : public testing::TestWithParam<PathCase> {};

// Every byte string comes back unchanged; well-formed UTF-8 reads as text,
// and each other byte as a lone surrogate of its own, never as U+FFFD.
TEST_P(PathToUtf16Test, DecodesAndComesBackByteForByte) {
  EXPECT_EQ(os::PathToUtf16(GetParam().bytes), GetParam().text);
  EXPECT_EQ(os::Utf16ToPath(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathToUtf16Test,
    testing::Values(
        PathCase{"Japanese", "/media/\xE6\x9B\xB2.dat", u"/media/\u66F2.dat"},
        PathCase{"SupplementaryPlane", "\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
        PathCase{"RealReplacementCharacter", "out\xEF\xBF\xBD.dat", u"out\uFFFD.dat"},
        PathCase{"Latin1Byte", "out\xFF.dat", u"out\xDCFF.dat"},
        PathCase{"CutShortSequenceByteByByte", "\xE3\x81Z", u"\xDCE3\xDC81Z"},
        PathCase{"EncodedSurrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        PathCase{"Overlong", "\xC0\xAF", u"\xDCC0\xDCAF"},
        PathCase{"BadByteAfterSupplementary", "\xF0\x9F\x8E\xB5\x80",
                 u"\U0001F3B5\xDC80"}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.label); });

TEST(Utf16ToPathTest, SurrogatesThatStandForNoByteMakeNoPath) {
  for (const std::u16string& text : {std::u16string{u'a', char16_t(0xD800)},
                                    std::u16string{char16_t(0xDC7F)},
                                    std::u16string{char16_t(0xDD00), u'b'}}) {
    EXPECT_EQ(os::Utf16ToPath(text), std::nullopt);
  }
}

}  // namespace
