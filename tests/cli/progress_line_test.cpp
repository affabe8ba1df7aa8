/*
 * Tests ProgressLine, which keeps one progress line on a stream and starts each redraw with a
 * carriage return and the ANSI erase-to-end-of-line sequence. A report is drawn only on a terminal
 * once the delay has passed, and a report at an unchanged percentage writes nothing. BeforeLine
 * clears the drawn line ahead of other output to the same terminal. Each test scopes its
 * ProgressLine so that the destructor's final clear is part of the checked string.
 */
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace {

using progress::Step;
using Stream = ProgressLine::Stream;

// Only isTerminal is set; sharedWithOutput keeps its default.
constexpr ProgressLine::Terminal kTerminal{.isTerminal = true};

TEST(ProgressLineTest, RewritesOneLineOnATerminalAndClearsIt) {
  std::ostringstream out;
  {
    // A zero delay lets the first report draw at once, so 0.421 shows as decoding 42%.
    ProgressLine line(out, kTerminal, std::chrono::seconds(0));
    line.OnProgress(Step::kDecoding, 0.421);
    line.OnProgress(Step::kDecoding, 0.425);  // the same percentage: not written again
    line.OnProgress(Step::kConverting, 0.0);
  }
  // Three writes: decoding 42%, converting 0% after the step changed, and the destructor's bare
  // clear.
  EXPECT_EQ(out.str(),
            "\r\033[Ksonvexa-convert: decoding 42%"
            "\r\033[Ksonvexa-convert: converting 0%"
            "\r\033[K");
}

TEST(ProgressLineTest, ShowsNothingOffATerminalOrWithinTheDelay) {
  for (const bool terminal : {false, true}) {
    std::ostringstream out;
    {
      ProgressLine line(out, {.isTerminal = terminal},
                        terminal ? std::chrono::hours(1) : std::chrono::seconds(0));
      // With nothing drawn, BeforeLine has nothing to clear, and neither the half-way report nor
      // the finished one appears.
      line.OnProgress(Step::kReading, 0.5);
      line.BeforeLine(Stream::kStandardError);
      line.OnProgress(Step::kWriting, 1.0);
    }
    EXPECT_EQ(out.str(), "") << (terminal ? "within the delay" : "not a terminal");
  }
}

// Another line on the line's terminal finds it cleared, and the next report
// draws it again, even at the same percentage; a line elsewhere leaves it.
TEST(ProgressLineTest, MakesWayForEveryOtherLineOnItsTerminal) {
  struct Case {
    const char* name;
    Stream stream;
    bool sharedWithOutput;
    const char* shown;
  };
  const Case cases[] = {
      {"standard error", Stream::kStandardError, false,
       "\r\033[Ksonvexa-convert: decoding 99%\r\033[K"
       "\r\033[Ksonvexa-convert: decoding 99%\r\033[K"},
      {"standard output on the same terminal", Stream::kStandardOutput, true,
       "\r\033[Ksonvexa-convert: decoding 99%\r\033[K"
       "\r\033[Ksonvexa-convert: decoding 99%\r\033[K"},
      {"standard output elsewhere", Stream::kStandardOutput, false,
       "\r\033[Ksonvexa-convert: decoding 99%\r\033[K"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    {
      ProgressLine line(out, {.isTerminal = true, .sharedWithOutput = c.sharedWithOutput},
                        std::chrono::seconds(0));
      line.OnProgress(Step::kDecoding, 0.99);
      line.BeforeLine(c.stream);
      line.BeforeLine(c.stream);  // cleared once
      // 0.995 still shows as 99%; after a clear it is drawn again, and where nothing was cleared
      // it is skipped, so that case shows one line.
      line.OnProgress(Step::kDecoding, 0.995);
    }
    EXPECT_EQ(out.str(), c.shown) << c.name;
  }
}

}  // namespace
