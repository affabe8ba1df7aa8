/*
 * Picks the one file named among the leftover arguments, failing on an unknown option or a second
 * file.
 */
#include "app/file_argument.h"

#include <string_view>
#include <vector>

std::expected<std::optional<std::filesystem::path>, std::string> FileToOpen(
    std::span<const char* const> arguments, const std::filesystem::path& currentFolder) {
  std::vector<std::string_view> files;
  // Once "--" is seen, every later argument, even "-x" or another "--", counts as a file name.
  bool optionsEnded = false;
  for (const char* argument : arguments) {
    const std::string_view text = argument;
    if (!optionsEnded && text == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && text.starts_with('-')) {
      return std::unexpected("unknown option '" + std::string(text) + "'");
    } else {
      files.push_back(text);
    }
  }
  if (files.empty()) return std::nullopt;
  // With three files named, the message names only the first two.
  if (files.size() > 1) {
    return std::unexpected("one file at most, not '" + std::string(files[0]) + "' and '" +
                           std::string(files[1]) + "'");
  }
  if (files[0].empty()) return std::unexpected(std::string("the file name is empty"));
  // Joined, not resolved: the path keeps its links and its bytes.
  const std::filesystem::path file(files[0]);
  // A relative "a.mp3" becomes currentFolder/a.mp3.
  return file.is_absolute() ? file : currentFolder / file;
}
