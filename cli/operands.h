// INPUT and OUTPUT on the command line, decided together before any work so
// that a slip costs nothing.  INPUT "-" is standard input (as ffmpeg and sox
// read it), which must be open and no terminal; anything else is a file.
// OUTPUT "-" is standard output, which must be no terminal either; any other
// OUTPUT is decided by DecideOutputTarget (output_target.h).  What OUTPUT
// writes to must not be the input's own file: neither as OUTPUT names it nor
// as the folder's file that it stands for.
#pragma once

#include <string_view>
#include <variant>

#include "cli/command_line.h"
#include "cli/output_target.h"

inline constexpr std::string_view kStandardInputOperand = "-";

[[nodiscard]] std::variant<OutputTarget, UsageError> DecideOperands(const ConvertOptions& options);
