#include "suggest/excerpt_suggestion.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "suggest/bars.h"
#include "suggest/beat_grid.h"
#include "suggest/chroma_similarity.h"
#include "suggest/section_starts.h"

namespace suggest {
namespace {

// Fewer beats than this are no steady beat.
constexpr std::size_t kFewestBeats = 16;
// A phrase, the unit that sections are compared by: four bars.
constexpr std::size_t kPhraseBars = 4;
// Two sections' first phrases this alike are the same section heard
// again: the same section's phrases correlate above 0.8, different ones'
// (a verse and a chorus on like chords) below 0.7.
constexpr float kSameSection = 0.75f;
// Bars quieter than this (-60 dBFS) leave the song's mean loudness alone.
constexpr double kQuietDecibels = -60.0;
// A family's members count up to nearly one more hearing each for their
// loudness over the song's (each 6 dB one hearing) and up to one for the
// loudness rise where they start (each 3 dB one hearing): among sections
// heard equally often, the chorus is the louder, fuller one, coming in.
constexpr double kDecibelsPerHearing = 6.0;
constexpr double kMostLoudnessWeight = 0.9;
constexpr double kRiseDecibelsPerHearing = 3.0;
// Among members of one family, each start's own loudness and rise settle
// the choice.
constexpr double kOwnWeight = 0.3;
// The excerpt starts on the strongest attack within half a beat of the
// chorus's first downbeat: the downbeat itself, even where the tracker
// followed the off-beats for a while.
constexpr double kAttackReachBeats = 0.5;
constexpr double kBeatsPerBar = 4.0;

// One section start and how it stands out.
struct Candidate {
  std::size_t bar = 0;
  double loudness = 0.0;  // its own loudness and rise, in hearings
};

double WholeMilliseconds(double seconds) { return std::floor(seconds * 1000.0) / 1000.0; }

ExcerptSuggestion FirstSound(const SongFeatures& features, NoChorusReason why) {
  const double seconds = features.firstSound
                             ? static_cast<double>(*features.firstSound) / features.grid.sampleRate
                             : 0.0;
  return {.startSeconds = WholeMilliseconds(seconds),
          .kind = SuggestionKind::kFirstSound,
          .why = why,
          .timesHeard = 0};
}

// Each start with its loudness and rise.
std::vector<Candidate> Weigh(const Bars& bars, const std::vector<SectionStart>& starts) {
  double sum = 0.0;
  std::size_t sounding = 0;
  for (const double decibels : bars.decibels) {
    if (decibels <= kQuietDecibels) continue;
    sum += decibels;
    ++sounding;
  }
  const double songDecibels = sounding > 0 ? sum / static_cast<double>(sounding) : 0.0;
  std::vector<Candidate> candidates;
  for (const SectionStart& start : starts) {
    const double phraseDecibels =
        std::accumulate(bars.decibels.begin() + start.bar,
                        bars.decibels.begin() + start.bar + kPhraseBars, 0.0) /
        static_cast<double>(kPhraseBars);
    candidates.push_back(
        {.bar = start.bar,
         .loudness = std::clamp((phraseDecibels - songDecibels) / kDecibelsPerHearing,
                                -kMostLoudnessWeight, kMostLoudnessWeight) +
                     std::clamp(start.riseDecibels / kRiseDecibelsPerHearing, 0.0, 1.0)});
  }
  return candidates;
}

// The onset hop of the strongest attack near the start of bar `bar`.
double OnTheAttack(const SongFeatures& features, const Bars& bars, std::size_t bar) {
  const double start = bars.startHops[bar];
  const std::size_t next = bar + 1 < bars.startHops.size() ? bar + 1 : bar;
  const std::size_t first = next - std::min<std::size_t>(next, 1);
  const double beat = (bars.startHops[next] - bars.startHops[first]) / kBeatsPerBar;
  const auto from =
      static_cast<std::size_t>(std::max(0.0, std::ceil(start - kAttackReachBeats * beat)));
  const auto to =
      std::min(features.flux.size(),
               static_cast<std::size_t>(std::floor(start + kAttackReachBeats * beat)) + 1);
  if (from >= to) return start;
  return static_cast<double>(
      std::max_element(features.flux.begin() + from, features.flux.begin() + to) -
      features.flux.begin());
}

// Each start's family: itself and the starts whose first phrase is its
// own heard again, a phrase or more away (indices into `candidates`).
std::vector<std::vector<std::size_t>> Families(const Bars& bars,
                                               const std::vector<Candidate>& candidates) {
  std::vector<std::vector<std::size_t>> families(candidates.size());
  for (std::size_t a = 0; a < candidates.size(); ++a) {
    families[a].push_back(a);
    for (std::size_t b = a + 1; b < candidates.size(); ++b) {
      if (candidates[b].bar < candidates[a].bar + kPhraseBars) continue;
      if (PhraseSimilarity(bars.chroma, candidates[a].bar, candidates[b].bar, kPhraseBars) >=
          kSameSection) {
        families[a].push_back(b);
        families[b].push_back(a);
      }
    }
  }
  return families;
}

// The start whose family is heard most, louder and rising families first,
// and of those the start that stands out most itself; the earliest among
// equals.  None (candidates.size()) where no start is heard twice.
std::size_t MostHeard(const std::vector<Candidate>& candidates,
                      const std::vector<std::vector<std::size_t>>& families) {
  std::size_t best = candidates.size();
  double bestScore = 0.0;
  for (std::size_t a = 0; a < candidates.size(); ++a) {
    const std::vector<std::size_t>& family = families[a];
    if (family.size() < 2) continue;
    double loudness = 0.0;
    for (const std::size_t member : family) loudness += candidates[member].loudness;
    const auto members = static_cast<double>(family.size());
    const double score = members + loudness / members + kOwnWeight * candidates[a].loudness;
    if (best == candidates.size() || score > bestScore) {
      best = a;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace

ExcerptSuggestion SuggestExcerpt(const SongFeatures& features, double limitSeconds) {
  const AnalysisGrid& grid = features.grid;
  if (!features.firstSound) return FirstSound(features, NoChorusReason::kSilent);
  const double songSeconds = static_cast<double>(features.frames) / grid.sampleRate;
  if (songSeconds <= limitSeconds) return FirstSound(features, NoChorusReason::kShort);
  const std::vector<double> beats = TrackBeats(features);
  if (beats.size() < kFewestBeats) return FirstSound(features, NoChorusReason::kNoBeat);

  const Bars bars = FindBars(features, beats);
  const std::vector<Candidate> candidates = Weigh(bars, FindSectionStarts(bars, kPhraseBars));
  const std::vector<std::vector<std::size_t>> families = Families(bars, candidates);
  const std::size_t best = MostHeard(candidates, families);
  if (best == candidates.size()) return FirstSound(features, NoChorusReason::kNoRepetition);
  const double secondsPerOnsetHop = static_cast<double>(grid.OnsetHop()) / grid.sampleRate;
  const double startSeconds =
      OnTheAttack(features, bars, candidates[best].bar) * secondsPerOnsetHop;
  const double firstSoundSeconds = static_cast<double>(*features.firstSound) / grid.sampleRate;
  return {.startSeconds = WholeMilliseconds(std::max(startSeconds, firstSoundSeconds)),
          .kind = SuggestionKind::kChorus,
          .why = NoChorusReason::kNone,
          .timesHeard = static_cast<unsigned>(families[best].size())};
}

}  // namespace suggest
