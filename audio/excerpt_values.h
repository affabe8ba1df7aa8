// The values of the excerpt options, as the user writes them: on the
// command line (--start, --fade-in, --fade-out, --loudness) and in the
// dialog's excerpt window alike, so that both read a text the same way.
//
// A time is seconds with an optional fraction ("65", "65.5") or
// "[hh:]mm:ss[.fff]" ("1:05", "0:01:05.250").  It is read to the nearest
// nanosecond and held as that whole number of nanoseconds over 1e9 (the
// nearest double), which DescribeTime (audio/excerpt.h) prints exactly: its
// text reads back as the same value, and so as the same sample count at any
// rate.
//
// Texts are UTF-8.  The full-width digits, colon, period, comma and minus
// that a Japanese input method types, and the minus sign U+2212, read as
// their ASCII forms.  A comma is never a decimal point: "1,500" may as well
// mean fifteen hundred, so a comma is refused with its own reason.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

// The latest time accepted, in seconds: a day.  No song or mix lasts that
// long (a WAV at CD quality holds at most 6 h 45 min), so a larger value is
// a slip, such as seconds typed for hundredths; and every time up to it is
// held and printed exactly.
inline constexpr std::uint64_t kLatestTimeSeconds = 24 * 60 * 60;

enum class TimeError {
  kMalformed,     // not a time in either form
  kNegative,      // a time before 0 ("-1")
  kDecimalComma,  // a comma where the decimal point goes ("2:00,5")
  kTooLate,       // a time after kLatestTimeSeconds
};

// A time in seconds, or why the text is none.
[[nodiscard]] std::expected<double, TimeError> ParseTime(std::string_view text);

enum class NumberError {
  kMalformed,     // no finite decimal number
  kDecimalComma,  // a comma where the decimal point goes ("-14,5")
};

// A loudness in LUFS ("-14", "-23.5"), whatever its range, or why the text
// is none.
[[nodiscard]] std::expected<double, NumberError> ParseLoudness(std::string_view text);
