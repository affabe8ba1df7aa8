// The progress of a long conversion on one line of a terminal, such as
// "sonvexa-convert: decoding 42%", rewritten in place and cleared when the
// work ends.  Nothing is written when the output is not a terminal or the
// work ends within the delay.
#pragma once

#include <chrono>
#include <ostream>

#include "progress/conversion_progress.h"

class ProgressLine final : public progress::Listener {
 public:
  // `terminal` says whether `out` is a terminal; the line shows only once
  // `delay` has passed since construction.
  ProgressLine(std::ostream& out, bool terminal,
               std::chrono::steady_clock::duration delay = std::chrono::seconds(1));
  // Clears the line when it was shown.
  ~ProgressLine() override;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void OnProgress(progress::Step step, double done) override;

 private:
  std::ostream& out_;
  const bool terminal_;
  const std::chrono::steady_clock::time_point showFrom_;
  bool shown_ = false;
  // What the line says now, so that it is rewritten only when that changes.
  progress::Step step_ = progress::Step::kReading;
  int percent_ = -1;
};
