// `sonvexa FILE`: the file that a file manager (or the user) opens with the
// dialog.  Read after Qt has taken its own options out of the arguments.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

// The file named among `arguments` (the program's name left out), made
// absolute against `currentFolder` as a dropped file's path is; none when
// no file is named.  Fails, with the reason to print, on an option the
// program does not know and on more than one file.  "--" ends the options.
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, std::string> FileToOpen(
    std::span<const char* const> arguments, const std::filesystem::path& currentFolder);
