// Where the sections of a song begin: the bars where one phrase gives way
// to another.  Pop sections are built of phrases of a few bars played
// again and again (a verse's chord loop); the bar that ends such a run and
// starts another is a change point of the lag-one-phrase similarity, in
// the manner of Foote's novelty and of Serrà et al.'s structure features:
// before it, each bar sounds like the bar a phrase earlier; from it on,
// like the bar a phrase later.  A rise in loudness there (the chorus
// coming in) adds to the evidence.
#pragma once

#include <cstddef>
#include <vector>

#include "suggest/bars.h"

namespace suggest {

struct SectionStart {
  std::size_t bar = 0;
  double riseDecibels = 0.0;  // its two bars' loudness over the two before
};

// The bars of `bars` where a section begins, in order, each with a whole
// phrase of `phraseBars` bars from it.
[[nodiscard]] std::vector<SectionStart> FindSectionStarts(const Bars& bars, std::size_t phraseBars);

}  // namespace suggest
