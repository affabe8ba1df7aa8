#include "progress/reporter.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "os/files/pipe_writes.h"

namespace progress {
namespace {

void WriteLine(std::FILE* stream, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

void WriteToStandardOutput(std::string_view line) {
  // Lost, rather than the conversion waiting for a reader or ending by
  // SIGPIPE: nobody has to read them.
  static_cast<void>(os::WriteWithoutWaiting(STDOUT_FILENO, std::string(line) + '\n'));
}

void WriteToStandardError(std::string_view line) { WriteLine(stderr, line); }

}  // namespace progress
