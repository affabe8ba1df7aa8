/*
 * Checks that LookupModelProfile matches a model name only as exact text. The three KIRU names
 * give a 32000 Hz profile whose opening is not allowed. KM520S, other text, lower case, a trailing
 * blank, a longer or shorter name and the empty string all get the same 44100 Hz profile with the
 * opening allowed. In each case the user limit is the rate times 60 and the opening limit the rate
 * times 20, e.g. 32000 × 60 = 1920000.
 */
#include "audio/model_profile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ProfileCase {
  const char* label;
  std::u16string name;
  std::uint32_t rate;
  std::int32_t userLimit;
  std::int32_t openingLimit;
  bool openingAllowed;
};

// Prints the ASCII label, since the name is UTF-16 and may not be ASCII.
void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.label; }

class ModelProfileTest : public testing::TestWithParam<ProfileCase> {};

TEST_P(ModelProfileTest, LooksUpByExactName) {
  const ProfileCase& c = GetParam();
  const ModelProfile profile = LookupModelProfile(c.name);
  EXPECT_EQ(profile.sampleRate, c.rate);
  EXPECT_EQ(profile.userSoundLimit, c.userLimit);
  EXPECT_EQ(profile.openingLimit, c.openingLimit);
  EXPECT_EQ(profile.openingAllowed, c.openingAllowed);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ModelProfileTest,
    testing::Values(
        ProfileCase{"KIRU413P", u"KIRU413P", 32000, 1920000, 640000, false},
        ProfileCase{"KIRU513P", u"KIRU513P", 32000, 1920000, 640000, false},
        ProfileCase{"KIRU513N", u"KIRU513N", 32000, 1920000, 640000, false},
        ProfileCase{"KM520S", u"KM520S", 44100, 2646000, 882000, true},
        ProfileCase{"OtherProducts", u"その他製品", 44100, 2646000, 882000, true},
        ProfileCase{"LowerCase", u"kiru413p", 44100, 2646000, 882000, true},
        ProfileCase{"TrailingBlank", u"KIRU413P ", 44100, 2646000, 882000, true},
        ProfileCase{"LongerName", u"KIRU513NX", 44100, 2646000, 882000, true},
        ProfileCase{"Prefix", u"KIRU513", 44100, 2646000, 882000, true},
        ProfileCase{"Empty", u"", 44100, 2646000, 882000, true}),
    [](const testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.label); });

}  // namespace
