// The MP3 decoder's trace lines ("End of input file."), a side channel
// beside the sound: on standard output when the sound goes to a file, on
// standard error when it goes to standard output.
//
// Writing them never ends or stalls a conversion.  A line that the stream
// cannot take without waiting (a full pipe that nobody reads) or that nobody
// can read (a closed pipe, a stream closed from the start) is lost, and so is
// every line after it, so that no line is missing from the middle of what
// was written; the first such failure is told once.
#pragma once

#include <string>
#include <string_view>

class TraceLines {
 public:
  // Writes to `fd`, the stream that `streamName` names ("standard output");
  // `open` false: the stream was closed when the program started, and `fd`
  // stands in for it.
  TraceLines(int fd, std::string streamName, bool open);

  // Writes `line` and "\n".  Returns the one line for standard error that
  // tells the first failure, without its "\n"; empty otherwise.
  [[nodiscard]] std::string Write(std::string_view line);

 private:
  std::string Lost(const std::string& why);

  const int fd_;
  const std::string streamName_;
  const bool open_;
  bool lost_ = false;
};
