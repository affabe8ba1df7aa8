// One whole conversion from the command line: the shared Convert command
// (convert/command_steps.h) on the file that OUTPUT names.
#pragma once

#include <string>

#include "cli/command_line.h"
#include "convert/request.h"

// Exit statuses of sonvexa-convert.
inline constexpr int kExitWritten = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Writes a usage error (and where to find help) to standard error and
// returns kExitUsage.
int ReportUsageError(const std::string& message);

// Runs the conversion that `options` ask for with `libraries` and returns the
// exit status.  Usage errors are written to standard error as one line;
// every box of the command is printed there as "CAPTION: TEXT: detail".
// `standardOutputOpen`: standard output was open when the program started
// (os::OpenNullWhereStandardOutputIsClosed).
int RunConvertCommandLine(const ConvertOptions& options, const SoundLibraries& libraries,
                          bool standardOutputOpen);
