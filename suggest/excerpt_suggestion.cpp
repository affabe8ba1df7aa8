#include "suggest/excerpt_suggestion.h"

#include <algorithm>
#include <cmath>
#include <numeric>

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

// How many other times each unit's section is heard.
std::vector<unsigned> TimesRepeated(std::size_t units, const std::vector<Repetition>& found) {
  std::vector<unsigned> times(units, 0);
  for (const Repetition& repetition : found) {
    for (std::size_t i = 0; i < repetition.length; ++i) {
      ++times[repetition.first + i];
      ++times[repetition.second + i];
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
  const std::vector<unsigned> times = TimesRepeated(units.chroma.size(), found);
  std::vector<double> repeated(times.begin(), times.end());

  // The units that an excerpt from a given unit plays.
  const auto excerptEnd = [&](std::size_t from) {
    return static_cast<std::size_t>(
        std::upper_bound(units.startSeconds.begin(), units.startSeconds.end(),
                         units.startSeconds[from] + limitSeconds) -
        units.startSeconds.begin());
  };
  const double songDecibels = Mean(units.decibels, 0, units.decibels.size());
  std::size_t best = 0;
  double bestScore = -1.0;
  for (const Repetition& repetition : found) {
    for (const std::size_t start : {repetition.first, repetition.second}) {
      const double loudness = std::clamp(
          (Mean(units.decibels, start, excerptEnd(start)) - songDecibels) / kDecibelsPerHearing,
          -kMostLoudnessWeight, kMostLoudnessWeight);
      const double score = Mean(repeated, start, start + shortest) + loudness;
      if (score > bestScore || (score == bestScore && start < best)) {
        best = start;
        bestScore = score;
      }
    }
  }
  const double startSeconds = units.startSeconds[best];
  const double firstSoundSeconds = static_cast<double>(*features.firstSound) / grid.sampleRate;
  return {.startSeconds = WholeMilliseconds(std::max(startSeconds, firstSoundSeconds)),
          .kind = SuggestionKind::kChorus,
          .why = NoChorusReason::kNone,
          .timesHeard = 1 + static_cast<unsigned>(std::lround(Mean(repeated, best, best + shortest)))};
}

}  // namespace suggest
