// The values of the excerpt options, as the user writes them.
//
// A time is seconds with an optional fraction ("65", "65.5") or
// "[hh:]mm:ss[.fff]" ("1:05", "0:01:05.250").  It is read to the nearest
// nanosecond and held as that whole number of nanoseconds over 1e9 (the
// nearest double), which DescribeTime (audio/excerpt.h) prints exactly: its
// text reads back as the same value, and so as the same sample count at any
// rate.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

// The latest time accepted, in seconds: a day.  No song or mix lasts that
// long (a WAV at CD quality holds at most 6 h 45 min), so a larger value is
// a slip, such as seconds typed for hundredths; and every time up to it is
// held and printed exactly.
inline constexpr std::uint64_t kLatestTimeSeconds = 24 * 60 * 60;

enum class TimeError {
  kMalformed,  // not a time in either form, or negative
  kTooLate,    // a time after kLatestTimeSeconds
};

// A time in seconds, or why the text is none.
[[nodiscard]] std::expected<double, TimeError> ParseTime(std::string_view text);

// A loudness in LUFS ("-14", "-23.5"); unset when the text is no finite number.
[[nodiscard]] std::optional<double> ParseLoudness(std::string_view text);
