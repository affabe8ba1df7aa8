// The progress of a long conversion on one line of standard error's
// terminal, such as "sonvexa-convert: decoding 42%", rewritten in place.
// Every other line written to that terminal meanwhile finds it cleared first
// (the writers say so through BeforeLine), and it is cleared when the work
// ends, also when a signal ends it.  Nothing is written when standard error
// is no terminal or the work ends within the delay.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>

#include "os/files/temporary_file_cleanup.h"
#include "progress/reporter.h"

class ProgressLine final {
 public:
  // Where the line is drawn: standard error, or a stand-in for it.
  struct Terminal {
    bool isTerminal = false;        // it is a terminal
    bool sharedWithOutput = false;  // standard output writes to the same one
    int fd = -1;  // its descriptor, where a signal that ends the process
                  // clears the line; -1: none
  };

  // The stream that a line other than the progress line is written to.
  enum class Stream { kStandardOutput, kStandardError };

  // Standard error's terminal, as the standard streams stand now.
  static Terminal OfStandardError();

  // Draws on `out`, which writes to `terminal`; the line shows only once
  // `delay` has passed since construction.  `out` writes each call at once
  // (as std::cerr does), so that the line comes in one write.
  ProgressLine(std::ostream& out, const Terminal& terminal,
               std::chrono::steady_clock::duration delay = std::chrono::seconds(1));
  // Clears the line when it shows.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `done` is the part of `step` done so far, from 0 to 1.
  void OnProgress(progress::Step step, double done);
  // A line is about to be written to `stream`: clears the progress line when
  // it shows on the terminal that `stream` writes to.  The next report shows
  // it again.
  void BeforeLine(Stream stream);

 private:
  void Clear();

  std::ostream& out_;
  const Terminal terminal_;
  const std::chrono::steady_clock::time_point showFrom_;
  std::optional<os::TerminalLineCleanup> cleanup_;
  bool shown_ = false;
  // What the line says now, so that it is rewritten only when that changes.
  progress::Step step_ = progress::Step::kReading;
  int percent_ = -1;
};
