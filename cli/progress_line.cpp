/*
 * Draws and erases the one progress line on standard error's terminal. OnProgress writes the line
 * only when standard error is a terminal, only after the delay, and only when the step or the
 * whole percent changes. Clear erases the line and tells the terminal cleanup whether a line is
 * showing. BeforeLine and the destructor both go through Clear.
 */
#include "cli/progress_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const char* StepName(progress::Step step) {
  switch (step) {
    case progress::Step::kReading: return "reading";
    case progress::Step::kDecoding: return "decoding";
    case progress::Step::kConverting: return "converting";
    case progress::Step::kWriting: return "writing";
  }
  return "";
}

// Back to the start of the line and erase it.
constexpr char kClearLine[] = "\r\033[K";

// Two descriptors share a terminal when both are terminals and their device numbers match; a
// failing fstat counts as not shared.
bool SameTerminal(int fd, int other) {
  struct stat status {};
  struct stat otherStatus {};
  return ::isatty(fd) == 1 && ::isatty(other) == 1 && ::fstat(fd, &status) == 0 &&
         ::fstat(other, &otherStatus) == 0 && status.st_rdev == otherStatus.st_rdev;
}

}  // namespace

ProgressLine::Terminal ProgressLine::OfStandardError() {
  return {.isTerminal = ::isatty(STDERR_FILENO) == 1,
          .sharedWithOutput = SameTerminal(STDOUT_FILENO, STDERR_FILENO),
          .fd = STDERR_FILENO};
}

ProgressLine::ProgressLine(std::ostream& out, const Terminal& terminal,
                           std::chrono::steady_clock::duration delay)
    : out_(out), terminal_(terminal), showFrom_(std::chrono::steady_clock::now() + delay) {
  if (terminal_.isTerminal && terminal_.fd >= 0) cleanup_.emplace(terminal_.fd);
}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::OnProgress(progress::Step step, double done) {
  if (!terminal_.isTerminal) return;
  // Out-of-range values are clamped and the percent is floored, so 0.999 shows 99 and 1.5 shows
  // 100.
  const int percent = static_cast<int>(std::floor(std::clamp(done, 0.0, 1.0) * 100));
  if (shown_ && step == step_ && percent == percent_) return;
  // Only the first showing waits for the delay; once it has passed, a cleared line comes back at
  // the next report.
  if (!shown_ && std::chrono::steady_clock::now() < showFrom_) return;
  // The cleanup is told before the write, so a signal that arrives during the write still finds
  // the line marked as shown.
  if (cleanup_) cleanup_->SetShown(true);
  shown_ = true;
  step_ = step;
  percent_ = percent;
  // One write, which nothing comes between.
  const std::string line = std::string(kClearLine) + "sonvexa-convert: " + StepName(step) + ' ' +
                           std::to_string(percent) + '%';
  out_.write(line.data(), static_cast<std::streamsize>(line.size())).flush();
}

void ProgressLine::BeforeLine(Stream stream) {
  // A line for standard output clears the progress line only when standard output writes to the
  // same terminal.
  if (stream == Stream::kStandardError || terminal_.sharedWithOutput) Clear();
}

void ProgressLine::Clear() {
  if (!shown_) return;
  out_ << kClearLine << std::flush;
  shown_ = false;
  if (cleanup_) cleanup_->SetShown(false);
}
