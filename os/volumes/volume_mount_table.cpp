#include "os/volumes/volume_mount_table.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace os {
namespace {

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// Splits a line at single spaces; the kernel never writes an unescaped space
// inside a field.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

std::optional<unsigned> ParseNumber(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<MountEntry> ParseLine(std::string_view line) {
  const auto fields = SplitFields(line);
  // Six fixed fields, any number of optional ones, the separator, then type
  // and source (the super-block options may be missing on old kernels).
  constexpr std::size_t kFixedFields = 6;
  std::size_t separator = kFixedFields;
  while (separator < fields.size() && fields[separator] != "-") ++separator;
  if (separator + 2 >= fields.size()) return std::nullopt;

  const std::string_view device = fields[2];
  const std::size_t colon = device.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto major = ParseNumber(device.substr(0, colon));
  const auto minor = ParseNumber(device.substr(colon + 1));
  if (!major || !minor) return std::nullopt;

  return MountEntry{.major = *major,
                    .minor = *minor,
                    .fsRoot = DecodeMountField(fields[3]),
                    .mountPoint = DecodeMountField(fields[4]),
                    .fsType = DecodeMountField(fields[separator + 1]),
                    .source = DecodeMountField(fields[separator + 2])};
}

}  // namespace

std::string DecodeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const bool escape = field[i] == '\\' && i + 3 < field.size() &&
                        IsOctalDigit(field[i + 1]) && IsOctalDigit(field[i + 2]) &&
                        IsOctalDigit(field[i + 3]);
    if (!escape) {
      out += field[i];
      continue;
    }
    // Three octal digits may exceed a byte (\777); such a text is no escape
    // the kernel writes, so it stays as it is.
    const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
    if (value > 0xFF) {
      out += field[i];
      continue;
    }
    out += static_cast<char>(value);
    i += 3;
  }
  return out;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (auto mount = ParseLine(text.substr(start, end - start))) mounts.push_back(std::move(*mount));
    start = end + 1;
  }
  return mounts;
}

}  // namespace os
