/*
 * Writes trace lines without waiting. Once one write fails, it stops writing for good and returns
 * the failure message only that first time.
 */
#include "cli/trace_lines.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "os/files/pipe_writes.h"

TraceLines::TraceLines(int fd, std::string streamName, bool open)
    : fd_(fd), streamName_(std::move(streamName)), open_(open) {}

std::string TraceLines::Write(std::string_view line) {
  // After a loss, every later line is dropped without a message.
  if (lost_) return {};
  if (!open_) return Lost("it is not open");
  const int error = os::WriteWithoutWaiting(fd_, std::string(line) + '\n');
  if (error == 0) return {};
  if (error == EAGAIN) return Lost("it is full, and the conversion does not wait for its reader");
  return Lost(std::strerror(error));
}

std::string TraceLines::Lost(const std::string& why) {
  lost_ = true;
  return "sonvexa-convert: the trace lines could not be written to " + streamName_ + ": " + why;
}
