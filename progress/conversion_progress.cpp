/*
 * Writes a line and its "\n" to standard output or standard error, flushing at once so each line
 * shows as soon as it is written.
 */
#include "progress/conversion_progress.h"

#include <cstdio>

namespace progress {
namespace {

void WriteLine(std::FILE* stream, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

void WriteToStandardOutput(std::string_view line) { WriteLine(stdout, line); }

void WriteToStandardError(std::string_view line) { WriteLine(stderr, line); }

}  // namespace progress
