#include "suggest/excerpt_suggestion.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "suggest/beat_grid.h"
#include "suggest/repetition.h"

namespace suggest {
namespace {

// Fewer beats than this are no steady beat.
constexpr std::size_t kFewestBeats = 16;
// The most units compared pair by pair: a long mix's beats are grouped so
// that the comparison stays within a few MiB and a fraction of a second.
constexpr std::size_t kMostUnits = 1200;
// The shortest section that counts as one: three bars of four beats.
constexpr std::size_t kShortestSectionBeats = 12;
// A stretch this quiet (mean square; -70 dBFS) is silence.
constexpr float kSilentEnergy = 1e-7f;
// Among sections heard equally often, each 6 dB of loudness counts as much
// as one more hearing would, up to nearly one.
constexpr double kDecibelsPerHearing = 6.0;
constexpr double kMostLoudnessWeight = 0.9;
// A section that starts louder than what comes before it (a verse into its
// chorus) counts up to one more hearing for each 3 dB of the rise, over a
// bar on either side.
constexpr double kRiseDecibels = 3.0;
constexpr std::size_t kRiseReachBeats = 4;

// The song's beats grouped into units, with their features.
struct Units {
  std::vector<double> startSeconds;  // where each unit starts
  std::vector<Chroma> chroma;    // comparable chroma (repetition.h)
  std::vector<double> decibels;  // loudness
  std::size_t beatsPerUnit = 1;
};

Units MakeUnits(const SongFeatures& features, const std::vector<double>& beats) {
  Units units;
  units.beatsPerUnit = (beats.size() + kMostUnits - 1) / kMostUnits;
  const std::size_t hops = features.chroma.size();
  const AnalysisGrid& grid = features.grid;
  // Beats are in onset hops; chroma comes every few of them.
  const double onsetHopsPerChromaHop = static_cast<double>(grid.ChromaHop()) / grid.OnsetHop();
  const double secondsPerOnsetHop = static_cast<double>(grid.OnsetHop()) / grid.sampleRate;
  for (std::size_t beat = 0; beat + units.beatsPerUnit < beats.size();
       beat += units.beatsPerUnit) {
    const auto from = std::min(
        hops, static_cast<std::size_t>(std::ceil(beats[beat] / onsetHopsPerChromaHop)));
    const auto to = std::min(hops, static_cast<std::size_t>(std::ceil(
                                       beats[beat + units.beatsPerUnit] / onsetHopsPerChromaHop)));
    Chroma sum{};
    double energy = 0.0;
    for (std::size_t hop = from; hop < to; ++hop) {
      for (std::size_t i = 0; i < kPitchClasses; ++i) sum[i] += features.chroma[hop][i];
      energy += features.energy[hop];
    }
    energy /= std::max<std::size_t>(1, to - from);
    units.startSeconds.push_back(beats[beat] * secondsPerOnsetHop);
    units.chroma.push_back(energy >= kSilentEnergy ? CompressedChroma(sum) : Chroma{});
    units.decibels.push_back(10.0 * std::log10(energy + 1e-12));
  }
  MakeComparable(units.chroma);
  return units;
}

// The places where the section that starts at `start` is heard: itself
// and the places that repeat its start at least `apart` units away (a
// chorus of two like halves is one chorus), places nearer than that to one
// another counted once.
unsigned TimesHeard(const std::vector<Repetition>& found, std::size_t start, std::size_t apart) {
  std::vector<std::size_t> places{start};
  for (const Repetition& repetition : found) {
    for (const auto& [mine, other] : {std::pair{repetition.first, repetition.second},
                                      std::pair{repetition.second, repetition.first}}) {
      if (start < mine || start >= mine + repetition.length) continue;
      const std::size_t place = other + (start - mine);
      if ((place > start ? place - start : start - place) >= apart) places.push_back(place);
    }
  }
  std::sort(places.begin(), places.end());
  unsigned times = 1;
  for (std::size_t i = 1, last = 0; i < places.size(); ++i) {
    if (places[i] >= places[last] + apart) {
      ++times;
      last = i;
    }
  }
  return times;
}

double Mean(const std::vector<double>& values, std::size_t from, std::size_t to) {
  to = std::min(to, values.size());
  if (from >= to) return 0.0;
  return std::accumulate(values.begin() + from, values.begin() + to, 0.0) / (to - from);
}

double WholeMilliseconds(double seconds) { return std::floor(seconds * 1000.0) / 1000.0; }

ExcerptSuggestion FirstSound(const SongFeatures& features, NoChorusReason why) {
  const double seconds =
      features.firstSound ? static_cast<double>(*features.firstSound) / features.grid.sampleRate
                          : 0.0;
  return {.startSeconds = WholeMilliseconds(seconds),
          .kind = SuggestionKind::kFirstSound,
          .why = why,
          .timesHeard = 0};
}

}  // namespace

ExcerptSuggestion SuggestExcerpt(const SongFeatures& features, double limitSeconds) {
  const AnalysisGrid& grid = features.grid;
  if (!features.firstSound) return FirstSound(features, NoChorusReason::kSilent);
  const double songSeconds = static_cast<double>(features.frames) / grid.sampleRate;
  if (songSeconds <= limitSeconds) return FirstSound(features, NoChorusReason::kShort);
  const std::vector<double> beats = TrackBeats(features);
  if (beats.size() < kFewestBeats) return FirstSound(features, NoChorusReason::kNoBeat);

  const Units units = MakeUnits(features, beats);
  const std::size_t shortest =
      std::max<std::size_t>(4, kShortestSectionBeats / units.beatsPerUnit);
  const std::vector<Repetition> found = FindRepetitions(units.chroma, shortest);
  if (found.empty()) return FirstSound(features, NoChorusReason::kNoRepetition);

  // The units that an excerpt from a given unit plays.
  const auto excerptEnd = [&](std::size_t from) {
    return static_cast<std::size_t>(
        std::upper_bound(units.startSeconds.begin(), units.startSeconds.end(),
                         units.startSeconds[from] + limitSeconds) -
        units.startSeconds.begin());
  };
  const std::size_t count = units.chroma.size();
  const std::size_t rise = std::max<std::size_t>(1, kRiseReachBeats / units.beatsPerUnit);
  const double songDecibels = Mean(units.decibels, 0, count);
  std::size_t best = 0;
  unsigned bestHeard = 0;
  double bestScore = -1.0;
  for (const Repetition& repetition : found) {
    for (const std::size_t start : {repetition.first, repetition.second}) {
      const unsigned heard = TimesHeard(found, start, 2 * shortest);
      if (heard < 2) continue;
      const double rising = std::clamp(
          (Mean(units.decibels, start, start + rise) -
           Mean(units.decibels, start - std::min(start, rise), start)) / kRiseDecibels,
          0.0, 1.0);
      const double loudness = std::clamp(
          (Mean(units.decibels, start, excerptEnd(start)) - songDecibels) / kDecibelsPerHearing,
          -kMostLoudnessWeight, kMostLoudnessWeight);
      const double score = heard + rising + loudness;
      if (score > bestScore || (score == bestScore && start < best)) {
        best = start;
        bestHeard = heard;
        bestScore = score;
      }
    }
  }
  if (bestHeard == 0) return FirstSound(features, NoChorusReason::kNoRepetition);
  const double startSeconds = units.startSeconds[best];
  const double firstSoundSeconds = static_cast<double>(*features.firstSound) / grid.sampleRate;
  return {.startSeconds = WholeMilliseconds(std::max(startSeconds, firstSoundSeconds)),
          .kind = SuggestionKind::kChorus,
          .why = NoChorusReason::kNone,
          .timesHeard = bestHeard};
}

}  // namespace suggest
