// ICU's confusable skeletons: characters that a reader takes for one another
// meet, distinct ones stay apart; and the case mappings of the root locale.
#include "os/text/look_alike_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Pair {
  const char* name;
  std::u16string a;
  std::u16string b;
};

class LookAlikeTextTest : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = os::LookAlikeText::Open();
    ASSERT_TRUE(opened) << opened.error();
    text_.emplace(std::move(*opened));
  }

  std::u32string Skeleton(const std::u16string& text) {
    auto skeleton = text_->Skeleton(text);
    EXPECT_TRUE(skeleton) << skeleton.error();
    return skeleton.value_or(U"");
  }

  std::optional<os::LookAlikeText> text_;
};

TEST_F(LookAlikeTextTest, CharactersThatLookAlikeHaveOneSkeleton) {
  const Pair cases[] = {
      {"zero and capital O", u"0", u"O"},
      {"one and small L", u"1", u"l"},
      {"capital I and small L", u"I", u"l"},
      {"vertical line and small L", u"|", u"l"},
      {"Cyrillic Er and P", u"\u0420", u"P"},
      {"Greek Kappa and K", u"\u039A", u"K"},
      {"r n and m", u"rn", u"m"},
      {"a whole name", u"\u039AIRU4l3\u0420", u"KIRU413P"},
      {"a character beyond UTF-16's first plane", u"\U0001D40F", u"P"},
  };
  for (const Pair& c : cases) EXPECT_EQ(Skeleton(c.a), Skeleton(c.b)) << c.name;
}

TEST_F(LookAlikeTextTest, DistinctCharactersKeepDistinctSkeletons) {
  const Pair cases[] = {
      {"P and R", u"P", u"R"},
      {"small i and small L", u"i", u"l"},
      {"capital L and small L", u"L", u"l"},
      {"3 and 8", u"3", u"8"},
      {"two models", u"KIRU513P", u"KIRU513N"},
  };
  for (const Pair& c : cases) EXPECT_NE(Skeleton(c.a), Skeleton(c.b)) << c.name;
}

TEST_F(LookAlikeTextTest, SkeletonsAreCodePoints) {
  EXPECT_EQ(Skeleton(u""), U"");
  EXPECT_EQ(Skeleton(u"\u3053\U0001F3B5"), U"\u3053\U0001F3B5");
}

TEST(LetterCaseTest, RootLocaleMappings) {
  EXPECT_EQ(os::UpperCase(u"\u043Airu\u0131"), u"\u041AIRUI");  // Cyrillic ka, dotless i
  EXPECT_EQ(os::UpperCase(u"stra\u00DFe"), u"STRASSE");
  EXPECT_EQ(os::LowerCase(u"KIRU\u0130"), u"kiru\u0069\u0307");  // I with a dot above
  EXPECT_EQ(os::LowerCase(u""), u"");
}

}  // namespace
