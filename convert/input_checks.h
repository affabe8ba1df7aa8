// The check on the input that comes before any of it is read, shared by the
// dialog and the command line, so that a slip costs nothing: a conversion
// never writes over its own input.  (An input that no route takes is
// refused by its reading: reading/route_choice.h.)
//
// Paths are the file system's bytes; the reasons are UTF-8.
#pragma once

#include <filesystem>
#include <optional>
#include <string>


// The refusal (UTF-8), naming both, when the output is the very file of the input:
// the same device and inode once symbolic links are followed, so another
// spelling of the path, a link or a hard link is caught too.  Nothing when
// they differ or the output does not exist yet.  `inputPath` is ignored when
// `standardInput`: the input is then what standard input reads; likewise
// `outputPath` when `standardOutput`.
[[nodiscard]] std::optional<std::string> WhyOutputIsInput(const std::filesystem::path& inputPath,
                                                          bool standardInput,
                                                          const std::filesystem::path& outputPath,
                                                          bool standardOutput);
