#include "audio/excerpt_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "os/text/text_encoding.h"

namespace {

// `text` with the full-width forms of ASCII (U+FF01..U+FF5E) and the minus
// sign U+2212 as ASCII; other characters stay as they are.
std::string AsciiForms(std::string_view text) {
  std::u16string wide = os::Utf8ToUtf16(text);
  for (char16_t& c : wide) {
    if (c >= u'\uFF01' && c <= u'\uFF5E') c = static_cast<char16_t>(c - 0xFEE0);
    if (c == u'\u2212') c = u'-';
  }
  return os::Utf16ToUtf8(wide);
}

// `text` with its commas as decimal points.
std::string WithPoints(std::string_view text) {
  std::string pointed(text);
  std::ranges::replace(pointed, ',', '.');
  return pointed;
}

// A plain decimal number: digits with at most one '.', nothing else.
std::optional<double> ParseDecimal(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos ||
      text.find_first_of("0123456789") == std::string_view::npos) {
    return std::nullopt;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

// Whole seconds past this are too late whatever else the text says; whole
// numbers stop growing there, so that no field overflows.
constexpr std::uint64_t kTooLateSeconds = kLatestTimeSeconds + 1;

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The value of digits, or kTooLateSeconds when it is at least that.
std::uint64_t WholeNumber(std::string_view digits) {
  std::uint64_t value = 0;
  for (const char digit : digits) {
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    if (value >= kTooLateSeconds) return kTooLateSeconds;
  }
  return value;
}

// Nanoseconds of the digits after a decimal point, rounded to the nearest.
std::uint64_t FractionNanoseconds(std::string_view digits) {
  std::uint64_t nanoseconds = 0;
  for (std::size_t i = 0; i < 9; ++i) {
    const char digit = i < digits.size() ? digits[i] : '0';
    nanoseconds = nanoseconds * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  if (digits.size() > 9 && digits[9] >= '5') ++nanoseconds;
  return nanoseconds;
}

// Seconds as "SS[.fff]": whole seconds and the fraction's nanoseconds.
struct Seconds {
  std::uint64_t whole = 0;
  std::uint64_t nanoseconds = 0;
};

// Digits with an optional fraction ("65", "65.5", ".5", "65."); with
// `twoDigits`, the whole part is exactly two digits, as a clock writes them.
std::optional<Seconds> ParseSecondsField(std::string_view text, bool twoDigits) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (twoDigits ? whole.size() != 2 || !IsDigits(whole)
                : !whole.empty() && !IsDigits(whole)) {
    return std::nullopt;
  }
  if (!fraction.empty() && !IsDigits(fraction)) return std::nullopt;
  if (whole.empty() && fraction.empty()) return std::nullopt;
  return Seconds{WholeNumber(whole), FractionNanoseconds(fraction)};
}

// A time without a sign, in either form.
std::expected<double, TimeError> ParseUnsignedTime(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::size_t from = 0;;) {
    const std::size_t colon = text.find(':', from);
    fields.push_back(text.substr(from, colon - from));
    if (colon == std::string_view::npos) break;
    from = colon + 1;
  }
  if (fields.size() > 3) return std::unexpected(TimeError::kMalformed);
  const bool clock = fields.size() > 1;
  const std::optional<Seconds> seconds = ParseSecondsField(fields.back(), clock);
  if (!seconds || (clock && seconds->whole >= 60)) return std::unexpected(TimeError::kMalformed);
  std::uint64_t wholeSeconds = seconds->whole;
  if (clock) {
    const std::string_view minutes = fields[fields.size() - 2];
    if (!IsDigits(minutes)) return std::unexpected(TimeError::kMalformed);
    // Minutes below an hour field are below 60 ("1:05:00").
    if (fields.size() == 3 && WholeNumber(minutes) >= 60) {
      return std::unexpected(TimeError::kMalformed);
    }
    wholeSeconds += WholeNumber(minutes) * 60;
    if (fields.size() == 3) {
      if (!IsDigits(fields[0])) return std::unexpected(TimeError::kMalformed);
      wholeSeconds += WholeNumber(fields[0]) * 3600;
    }
  }
  // At most about 3e17: no overflow.
  const std::uint64_t nanoseconds = wholeSeconds * kNanosecondsPerSecond + seconds->nanoseconds;
  if (nanoseconds > kLatestTimeSeconds * kNanosecondsPerSecond) {
    return std::unexpected(TimeError::kTooLate);
  }
  return static_cast<double>(nanoseconds) / static_cast<double>(kNanosecondsPerSecond);
}

}  // namespace

std::expected<double, TimeError> ParseTime(std::string_view text) {
  const std::string ascii = AsciiForms(text);
  std::string_view magnitude = ascii;
  const bool negative = magnitude.starts_with('-');
  if (negative) magnitude.remove_prefix(1);
  if (magnitude.find(',') != std::string_view::npos) {
    const bool timeWithPoints = ParseUnsignedTime(WithPoints(magnitude)).has_value();
    return std::unexpected(timeWithPoints ? TimeError::kDecimalComma : TimeError::kMalformed);
  }
  const std::expected<double, TimeError> time = ParseUnsignedTime(magnitude);
  if (negative && (time || time.error() == TimeError::kTooLate)) {
    return std::unexpected(TimeError::kNegative);
  }
  return time;
}

std::expected<double, NumberError> ParseLoudness(std::string_view text) {
  const std::string ascii = AsciiForms(text);
  std::string_view magnitude = ascii;
  const bool negative = magnitude.starts_with('-');
  if (negative) magnitude.remove_prefix(1);
  if (magnitude.find(',') != std::string_view::npos) {
    const bool numberWithPoints = ParseDecimal(WithPoints(magnitude)).has_value();
    return std::unexpected(numberWithPoints ? NumberError::kDecimalComma : NumberError::kMalformed);
  }
  const std::optional<double> value = ParseDecimal(magnitude);
  if (!value) return std::unexpected(NumberError::kMalformed);
  return negative ? -*value : *value;
}
