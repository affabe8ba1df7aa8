#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace {

using progress::Step;

TEST(ProgressLineTest, RewritesOneLineOnATerminalAndClearsIt) {
  std::ostringstream out;
  {
    ProgressLine line(out, true, std::chrono::seconds(0));
    line.OnProgress(Step::kDecoding, 0.421);
    line.OnProgress(Step::kDecoding, 0.425);  // the same percentage: not written again
    line.OnProgress(Step::kConverting, 0.0);
  }
  EXPECT_EQ(out.str(),
            "\r\033[Ksonvexa-convert: decoding 42%"
            "\r\033[Ksonvexa-convert: converting 0%"
            "\r\033[K");
}

TEST(ProgressLineTest, ShowsNothingOffATerminalOrWithinTheDelay) {
  for (const bool terminal : {false, true}) {
    std::ostringstream out;
    {
      ProgressLine line(out, terminal, terminal ? std::chrono::hours(1) : std::chrono::seconds(0));
      line.OnProgress(Step::kReading, 0.5);
      line.OnProgress(Step::kWriting, 1.0);
    }
    EXPECT_EQ(out.str(), "") << (terminal ? "within the delay" : "not a terminal");
  }
}

}  // namespace
