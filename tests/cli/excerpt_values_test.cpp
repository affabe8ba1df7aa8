// The values of the excerpt options as the user writes them: each accepted
// form and the near misses that are refused.
#include "cli/excerpt_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

// One input and what the parser must give back for it.
struct ValueCase {
  std::string_view text;
  std::optional<double> value;  // unset: refused
};

TEST(ExcerptValuesTest, TimesInSecondsOrOnTheClock) {
  // The seconds field needs two digits, and both it and a middle minutes field must stay under 60.
  // The first field has no limit, so "120:00" is 7200 s. A fraction is allowed only on the last
  // field, and signs, exponents and spaces are refused.
  const ValueCase cases[] = {
      {"65", 65.0},        {"65.25", 65.25},     {"0", 0.0},          {"1:05", 65.0},
      {"01:05.5", 65.5},   {"1:00:00", 3600.0},  {"0:01:05.250", 65.25}, {"120:00", 7200.0},
      {"", std::nullopt},  {"-1", std::nullopt}, {"1e3", std::nullopt}, {"1:5", std::nullopt},
      {"1:60", std::nullopt}, {"1:1:05", 3665.0}, {"1:60:00", std::nullopt},
      {"1.5:05", std::nullopt}, {"1:05.", 65.0}, {"1:2:3:04", std::nullopt},
      {":05", std::nullopt}, {"1:", std::nullopt}, {"1..2", std::nullopt}, {" 5", std::nullopt},
  };
  // Optionals compare equal when both are unset, or when both are set and hold equal values.
  for (const ValueCase& c : cases) EXPECT_EQ(ParseTime(c.text), c.value) << c.text;
}

// Durations must be finite and not negative; a loudness may take one minus sign, but not two and
// not a sign alone.
TEST(ExcerptValuesTest, SecondsAndLoudness) {
  EXPECT_EQ(ParseSeconds("2"), 2.0);
  EXPECT_EQ(ParseSeconds("0.5"), 0.5);
  EXPECT_EQ(ParseSeconds("-2"), std::nullopt);
  EXPECT_EQ(ParseSeconds("inf"), std::nullopt);
  EXPECT_EQ(ParseLoudness("-14"), -14.0);
  EXPECT_EQ(ParseLoudness("-23.5"), -23.5);
  EXPECT_EQ(ParseLoudness("3"), 3.0);
  EXPECT_EQ(ParseLoudness("--14"), std::nullopt);
  EXPECT_EQ(ParseLoudness("nan"), std::nullopt);
  EXPECT_EQ(ParseLoudness("-"), std::nullopt);
}

}  // namespace
