// Starts as a user types them, into `--start` or into the excerpt window's
// 開始位置 alike, and the time that both read: one table, so that both front
// ends are held to the same reading.
#pragma once

#include <optional>
#include <string_view>

struct TypedStartText {
  std::string_view label;
  std::string_view text;         // UTF-8
  std::optional<double> seconds;  // unset: refused
};

inline constexpr TypedStartText kTypedStartTexts[] = {
    {"seconds", "65.5", 65.5},
    {"minutes past the hour", "65:00", 3900.0},
    {"hours", "1:05:00", 3900.0},
    {"fraction", "2:00.5", 120.5},
    {"nanoseconds", "0:00.0000625", 0.0000625},
    {"full-width digits", "\uFF11:\uFF10\uFF15", 65.0},                           // １:０５
    {"full-width colon and period", "\uFF11\uFF1A\uFF10\uFF15\uFF0E\uFF12\uFF15", 65.25},  // １：０５．２５
    {"full-width hours", "\uFF11\uFF1A\uFF10\uFF15\uFF1A\uFF10\uFF10", 3900.0},       // １：０５：００
    {"a day", "24:00:00", 86400.0},
    {"minus", "-1", std::nullopt},
    {"minus sign", "\u2212" "1", std::nullopt},                                    // −1
    {"full-width minus", "\uFF0D\uFF11", std::nullopt},                           // －１
    {"decimal comma", "2:00,5", std::nullopt},
    {"full-width decimal comma", "\uFF12:\uFF10\uFF10\uFF0C\uFF15", std::nullopt},  // ２:００，５
    {"text", "abc", std::nullopt},
    {"minutes past 59 under an hour", "1:60:00", std::nullopt},
    {"seconds past 59", "99:99", std::nullopt},
    {"after a day", "24:00:01", std::nullopt},
    {"empty", "", std::nullopt},
};
