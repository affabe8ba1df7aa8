// The values of the excerpt options, as the user writes them.
#pragma once

#include <optional>
#include <string_view>

// A time into the input: seconds with an optional fraction ("65", "65.5") or
// "[hh:]mm:ss[.fff]" ("1:05", "0:01:05.250").  Unset when the text is none.
[[nodiscard]] std::optional<double> ParseTime(std::string_view text);

// Seconds with an optional fraction, never negative; unset otherwise.
[[nodiscard]] std::optional<double> ParseSeconds(std::string_view text);

// A loudness in LUFS ("-14", "-23.5"); unset when the text is no finite number.
[[nodiscard]] std::optional<double> ParseLoudness(std::string_view text);
