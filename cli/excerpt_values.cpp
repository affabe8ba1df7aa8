/*
 * Parses the excerpt option values from text into seconds or LUFS. ParseDecimal is the base: it
 * accepts only digits and dots, so signs, exponents and spaces are refused, and ParseTime and
 * ParseLoudness build on it.
 */
#include "cli/excerpt_values.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A plain decimal number: digits with at most one '.', nothing else.
std::optional<double> ParseDecimal(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos ||
      text.find_first_of("0123456789") == std::string_view::npos) {
    return std::nullopt;
  }
  double value = 0.0;
  // from_chars must consume the whole text, so "1.2.3" stops at the second dot and is refused.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Whole minutes or hours: digits only.
std::optional<double> ParseWhole(std::string_view text) {
  if (text.empty() || text.find('.') != std::string_view::npos) return std::nullopt;
  return ParseDecimal(text);
}

}  // namespace

std::optional<double> ParseSeconds(std::string_view text) { return ParseDecimal(text); }

std::optional<double> ParseTime(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::size_t from = 0;;) {
    const std::size_t colon = text.find(':', from);
    fields.push_back(text.substr(from, colon - from));
    if (colon == std::string_view::npos) break;
    from = colon + 1;
  }
  // Without a colon the text is plain seconds, e.g. "65.5".
  if (fields.size() == 1) return ParseDecimal(text);
  if (fields.size() > 3) return std::nullopt;
  const std::optional<double> seconds = ParseDecimal(fields.back());
  // Seconds of a clock time are two digits below 60 ("1:05").
  if (!seconds || *seconds >= 60.0 || fields.back().find('.') == 1 ||
      (fields.back().find('.') == std::string_view::npos && fields.back().size() != 2)) {
    return std::nullopt;
  }
  const std::optional<double> minutes = ParseWhole(fields[fields.size() - 2]);
  // Minutes of 60 or more are refused only under an hour field, so "90:00" gives 5400 s.
  if (!minutes || (fields.size() == 3 && *minutes >= 60.0)) return std::nullopt;
  double total = *minutes * 60.0 + *seconds;
  // For "0:01:05.250": seconds 5.25, minutes 1, hours 0, total 65.25.
  if (fields.size() == 3) {
    const std::optional<double> hours = ParseWhole(fields[0]);
    if (!hours) return std::nullopt;
    total += *hours * 3600.0;
  }
  return total;
}

std::optional<double> ParseLoudness(std::string_view text) {
  // One leading '-' is stripped and restored by negation; "-14" gives -14, and "--14" is refused.
  const bool negative = text.starts_with('-');
  const std::optional<double> value = ParseDecimal(negative ? text.substr(1) : text);
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}
