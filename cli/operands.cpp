#include "cli/operands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "convert/input_checks.h"
#include "os/files/output_path.h"

namespace {

std::optional<UsageError> CheckStandardInput() {
  struct stat status {};
  if (::fstat(STDIN_FILENO, &status) != 0) return UsageError{"standard input is not open"};
  // Nobody types a song: the user meant a file and forgot to name it.
  if (::isatty(STDIN_FILENO) == 1) {
    return UsageError{"standard input is a terminal; name the song, or send it in with "
                      "'< song.mp3' or through a pipe"};
  }
  return std::nullopt;
}

// Sound data shown as text garbles the terminal and helps nobody: the user
// meant a file or a player and forgot to name it.
std::optional<UsageError> CheckStandardOutputForSound() {
  if (::isatty(STDOUT_FILENO) == 1) {
    return UsageError{"will not write sound data to a terminal; redirect it or name an output file"};
  }
  return std::nullopt;
}

std::optional<UsageError> CheckNotTheInput(const std::string& input, bool standardInput,
                                           const std::string& output) {
  std::optional<std::string> sameFile =
      WhyOutputIsInput(input, standardInput, output, output == os::kStandardOutputPath);
  if (!sameFile) return std::nullopt;
  return UsageError{std::move(*sameFile)};
}

}  // namespace

std::variant<OutputTarget, UsageError> DecideOperands(const ConvertOptions& options) {
  const bool standardInput = options.input == kStandardInputOperand;
  if (standardInput) {
    if (auto error = CheckStandardInput()) return *error;
  }
  if (options.output == os::kStandardOutputPath) {
    if (auto error = CheckStandardOutputForSound()) return *error;
  }
  // First as OUTPUT names it, so that the same file is called so before any
  // other rule on existing files speaks.
  if (auto error = CheckNotTheInput(options.input, standardInput, options.output)) return *error;
  auto target = DecideOutputTarget(options.output, options.kind, options.overwrite);
  if (const auto* decided = std::get_if<OutputTarget>(&target)) {
    if (auto error = CheckNotTheInput(options.input, standardInput, decided->path)) return *error;
  }
  return target;
}
