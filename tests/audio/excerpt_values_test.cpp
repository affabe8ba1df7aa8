// The values of the excerpt options as the user writes them: each accepted
// form and the near misses that are refused, full-width forms and minus
// signs, the decimal comma, the latest time, and times printed back as they
// read.
#include "audio/excerpt_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/excerpt.h"

namespace {

struct TimeCase {
  std::string_view text;
  std::expected<double, TimeError> value;
};

constexpr auto kMalformed = std::unexpected(TimeError::kMalformed);
constexpr auto kTooLate = std::unexpected(TimeError::kTooLate);
constexpr auto kNegative = std::unexpected(TimeError::kNegative);
constexpr auto kDecimalComma = std::unexpected(TimeError::kDecimalComma);

TEST(ExcerptValuesTest, TimesInSecondsOrOnTheClock) {
  const TimeCase cases[] = {
      {"65", 65.0},         {"65.25", 65.25},      {"0", 0.0},             {"1:05", 65.0},
      {"01:05.5", 65.5},    {"1:00:00", 3600.0},   {"0:01:05.250", 65.25}, {"120:00", 7200.0},
      {".5", 0.5},          {"5.", 5.0},           {"1:1:05", 3665.0},     {"1:05.", 65.0},
      {"000000000000000000000000000000065", 65.0},
      {"", kMalformed},     {"-1", kNegative},     {"1e3", kMalformed},    {"1:5", kMalformed},
      {"1:60", kMalformed}, {"1:60:00", kMalformed}, {"1.5:05", kMalformed},
      {"1:2:3:04", kMalformed}, {":05", kMalformed}, {"1:", kMalformed},  {"1..2", kMalformed},
      {" 5", kMalformed},   {".", kMalformed},     {"1:.5", kMalformed},   {"1:005", kMalformed},
      {"inf", kMalformed},  {"nan", kMalformed},   {"0x10", kMalformed},
  };
  for (const TimeCase& c : cases) EXPECT_EQ(ParseTime(c.text), c.value) << c.text;
}

// What an input method types reads as its ASCII form; a minus in any form
// is a negative time; a comma is refused as a decimal point, wherever a
// point would make a time of the text.
TEST(ExcerptValuesTest, FullWidthFormsMinusSignsAndCommas) {
  const TimeCase cases[] = {
      {"\uFF11:\uFF10\uFF15", 65.0},                        // １:０５
      {"\uFF11\uFF1A\uFF10\uFF15\uFF0E\uFF15", 65.5},          // １：０５．５
      {"\uFF11:05:00", 3900.0},                              // １:05:00
      {"\uFF12\uFF14\uFF1A\uFF10\uFF10\uFF1A\uFF10\uFF11", kTooLate},  // ２４：００：０１
      {"-0:05", kNegative},
      {"\u2212" "5", kNegative},                             // −5
      {"\uFF0D" "5", kNegative},                             // －5
      {"-25:00:00", kNegative},
      {"2:00,5", kDecimalComma},
      {"65,5", kDecimalComma},
      {"\uFF12:\uFF10\uFF10\uFF0C\uFF15", kDecimalComma},      // ２:００，５
      {"-2,5", kDecimalComma},
      {"1,000", kDecimalComma},
      {"1,2,3", kMalformed},
      {"1:5,5", kMalformed},
      {",", kMalformed},
      {"--5", kMalformed},
      {"\u2212", kMalformed},
      {"\uFF41", kMalformed},                                // ａ
      {"\u0665", kMalformed},                                // an Arabic-Indic five
      {"1:05\u3000", kMalformed},                            // an ideographic space
  };
  for (const TimeCase& c : cases) EXPECT_EQ(ParseTime(c.text), c.value) << c.text;
}

TEST(ExcerptValuesTest, TimesAreReadToTheNearestNanosecond) {
  EXPECT_EQ(ParseTime("0.123456789"), 0.123456789);
  EXPECT_EQ(ParseTime("0.0000000004"), 0.0);
  EXPECT_EQ(ParseTime("0.0000000005"), 1e-9);
  EXPECT_EQ(ParseTime("1.9999999999"), 2.0);
  EXPECT_EQ(ParseTime("0:59.99999999999"), 60.0);
  EXPECT_EQ(ParseTime("1." + std::string(400, '0')), 1.0);
}

// A day is the latest time, in every form; whatever is later is too late,
// however many digits it has.
TEST(ExcerptValuesTest, TimesAfterADayAreTooLate) {
  const std::string manyNines(400, '9');
  const std::string manyNinesMinutes = manyNines + ":00";
  const TimeCase cases[] = {
      {"86400", 86400.0},
      {"24:00:00", 86400.0},
      {"1440:00", 86400.0},
      {"86400.0000000004", 86400.0},
      {"86400.0000000005", kTooLate},
      {"86400.001", kTooLate},
      {"24:00:01", kTooLate},
      {"1440:00.5", kTooLate},
      {"25:00:00", kTooLate},
      {"99999999999999999999999", kTooLate},
      {"99999999999999999999999:00", kTooLate},
      {"99999999999999999999999:00:00", kTooLate},
      {manyNines, kTooLate},
      {manyNinesMinutes, kTooLate},
  };
  for (const TimeCase& c : cases) EXPECT_EQ(ParseTime(c.text), c.value) << c.text.substr(0, 40);
}

TEST(ExcerptValuesTest, TimesPrintToTheirDigits) {
  const std::pair<double, std::string_view> cases[] = {
      {0.0, "0:00.000"},
      {65.25, "1:05.250"},
      {3600.0, "60:00.000"},
      {86400.0, "1440:00.000"},
      {*ParseTime("0.0000625"), "0:00.0000625"},
      {*ParseTime("1:05.123456789"), "1:05.123456789"},
      {*ParseTime("23:59:59.999999999"), "1439:59.999999999"},
      {1e10, "166666666:40.000"},  // past what nanoseconds count in 64 bits
      {-1.0, "0:00.000"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(DescribeTime(seconds), text) << seconds;
}

// What a message prints of a time reads back as the same time, and so as
// the same sample count at every rate: for times written in many ways and
// at random nanoseconds up to a day.
TEST(ExcerptValuesTest, EveryTimePrintsBackToTheSameSampleCount) {
  std::vector<std::string> texts = {"0",        "65.5",         "1:05",       "0:00.0000001",
                                    "59.9995",  "1:00:00.0005", "24:00:00",   "0.333333333",
                                    "0.000020833", "7.123456789", "1439:59.9999999995"};
  std::mt19937_64 random(18);
  std::uniform_int_distribution<std::uint64_t> nanoseconds(0, kLatestTimeSeconds * 1'000'000'000);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t value = nanoseconds(random);
    texts.push_back(std::to_string(value / 1'000'000'000) + "." +
                    std::string(9 - std::to_string(value % 1'000'000'000).size(), '0') +
                    std::to_string(value % 1'000'000'000));
  }
  for (const std::string& text : texts) {
    const std::expected<double, TimeError> time = ParseTime(text);
    ASSERT_TRUE(time.has_value()) << text;
    const std::string printed = DescribeTime(*time);
    const std::expected<double, TimeError> again = ParseTime(printed);
    ASSERT_TRUE(again.has_value()) << text << " printed as " << printed;
    ASSERT_EQ(*again, *time) << text << " printed as " << printed;
    for (const std::uint32_t rate : {8000u, 32000u, 44100u, 48000u, 192000u, 4294967295u}) {
      ASSERT_EQ(std::llround(*again * rate), std::llround(*time * rate)) << text << " at " << rate;
    }
  }
}

TEST(ExcerptValuesTest, Loudness) {
  const auto malformed = std::unexpected(NumberError::kMalformed);
  const auto decimalComma = std::unexpected(NumberError::kDecimalComma);
  const std::pair<std::string_view, std::expected<double, NumberError>> cases[] = {
      {"-14", -14.0},
      {"-23.5", -23.5},
      {"3", 3.0},
      {"-80", -80.0},
      {"\u2212" "14", -14.0},                     // −14
      {"\uFF0D\uFF11\uFF14\uFF0E\uFF15", -14.5},     // －１４．５
      {"-14,5", decimalComma},
      {"\uFF0D\uFF11\uFF14\uFF0C\uFF15", decimalComma},
      {"--14", malformed},
      {"nan", malformed},
      {"-", malformed},
      {"", malformed},
      {"-14 LUFS", malformed},
      {"1,2,3", malformed},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseLoudness(text), value) << text;
}

}  // namespace
