#include "suggest/section_starts.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "suggest/chroma_similarity.h"

namespace suggest {
namespace {

// The loudness rise is measured over two bars on either side, and each
// 3 dB of it counts as much as a phrase's full change of harmony.
constexpr std::size_t kRiseBars = 2;
constexpr double kRiseDecibelsPerChange = 3.0;
// A peak of the evidence is a section's start where no greater one lies
// within two bars (half a phrase)...
constexpr std::size_t kPeakReachBars = 2;
// ...and where it reaches this share of the third greatest peak: changes
// between sections stand far above those inside one (its loop played
// again), and the third greatest is one of them, while one outstanding
// change (a key change) does not set the bar for all.
constexpr double kShareOfThirdPeak = 0.3;
constexpr std::size_t kReferencePeak = 3;

double MeanDecibels(const Bars& bars, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t bar = from; bar < to; ++bar) sum += bars.decibels[bar];
  return sum / static_cast<double>(to - from);
}

// For each bar: how much more it sounds like the bar a phrase later than
// like the bar a phrase earlier (a bar beyond the song's ends sounds like
// nothing).
std::vector<double> LeaningForward(const Bars& bars, std::size_t phrase) {
  const std::size_t count = bars.chroma.size();
  std::vector<double> leaning(count, 0.0);
  for (std::size_t bar = 0; bar < count; ++bar) {
    if (bar + phrase < count) {
      leaning[bar] += Similarity(bars.chroma[bar], bars.chroma[bar + phrase]);
    }
    if (bar >= phrase) {
      leaning[bar] -= Similarity(bars.chroma[bar], bars.chroma[bar - phrase]);
    }
  }
  return leaning;
}

// For each bar, the evidence that a section starts there: the change of
// leaning across it, a phrase either side, per bar, and the loudness rise.
struct StartEvidence {
  std::vector<double> evidence;
  std::vector<double> rises;  // dB
};

StartEvidence WeighStarts(const Bars& bars, std::size_t phrase) {
  const std::size_t count = bars.chroma.size();
  const std::vector<double> leaning = LeaningForward(bars, phrase);
  std::vector<double> evidence(count, 0.0);
  std::vector<double> rises(count, 0.0);
  for (std::size_t bar = 1; bar + phrase <= count; ++bar) {
    double change = 0.0;
    for (std::size_t after = bar; after < bar + phrase; ++after) change += leaning[after];
    for (std::size_t before = bar - std::min(bar, phrase); before < bar; ++before) {
      change -= leaning[before];
    }
    evidence[bar] = change / static_cast<double>(phrase);
  }
  for (std::size_t bar = kRiseBars; bar + kRiseBars <= count; ++bar) {
    rises[bar] =
        MeanDecibels(bars, bar, bar + kRiseBars) - MeanDecibels(bars, bar - kRiseBars, bar);
    evidence[bar] += std::max(0.0, rises[bar]) / kRiseDecibelsPerChange;
  }
  return {.evidence = std::move(evidence), .rises = std::move(rises)};
}

}  // namespace

std::vector<SectionStart> FindSectionStarts(const Bars& bars, std::size_t phraseBars) {
  const std::size_t count = bars.chroma.size();
  if (phraseBars == 0 || count < phraseBars) return {};
  const StartEvidence weighed = WeighStarts(bars, phraseBars);
  const std::vector<double>& evidence = weighed.evidence;
  // The peaks: greater than the bar before (the first of a plateau), no
  // less than any within reach.
  std::vector<std::size_t> peaks;
  for (std::size_t bar = 1; bar < count; ++bar) {
    const std::size_t from = bar - std::min(bar, kPeakReachBars);
    const std::size_t to = std::min(count, bar + kPeakReachBars + 1);
    if (evidence[bar] > 0.0 && evidence[bar] > evidence[bar - 1] &&
        evidence[bar] >= *std::max_element(evidence.begin() + from, evidence.begin() + to)) {
      peaks.push_back(bar);
    }
  }
  if (peaks.empty()) return {};
  std::vector<double> heights;
  for (const std::size_t bar : peaks) heights.push_back(evidence[bar]);
  std::sort(heights.begin(), heights.end(), std::greater<>());
  const double least = kShareOfThirdPeak * heights[std::min(kReferencePeak, heights.size()) - 1];
  std::vector<SectionStart> starts;
  for (const std::size_t bar : peaks) {
    if (bar + phraseBars <= count && evidence[bar] >= least) {
      starts.push_back({.bar = bar, .riseDecibels = weighed.rises[bar]});
    }
  }
  return starts;
}

}  // namespace suggest
