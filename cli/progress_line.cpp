#include "cli/progress_line.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

ProgressLine::ProgressLine(std::ostream& out, bool terminal,
                           std::chrono::steady_clock::duration delay)
    : out_(out), terminal_(terminal), showFrom_(std::chrono::steady_clock::now() + delay) {}

ProgressLine::~ProgressLine() {
  if (shown_) out_ << kClearLine << std::flush;
}

void ProgressLine::OnProgress(progress::Step step, double done) {
  if (!terminal_) return;
  const int percent = static_cast<int>(std::floor(std::clamp(done, 0.0, 1.0) * 100));
  if (shown_ && step == step_ && percent == percent_) return;
  if (!shown_ && std::chrono::steady_clock::now() < showFrom_) return;
  shown_ = true;
  step_ = step;
  percent_ = percent;
  out_ << kClearLine << "sonvexa-convert: " << StepName(step) << ' ' << percent << '%'
       << std::flush;
}
