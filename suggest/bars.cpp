#include "suggest/bars.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>

#include "suggest/chroma_similarity.h"

namespace suggest {
namespace {

constexpr std::size_t kBeatsPerBar = 4;
// A stretch this quiet (mean square; -70 dBFS) is silence: its chroma is
// noise.
constexpr double kSilentDecibels = -70.0;
// A hop's loudness is counted no lower than this, so that digital silence
// does not outweigh the sound beside it.
constexpr double kFloorDecibels = -120.0;
// A beat's accent is counted up to this many dB either way.
constexpr double kMostAccentDecibels = 6.0;
// The evidence (in standard deviations) that a slip of the place in the bar
// must overcome.
constexpr double kSlipCost = 4.0;
// Where the harmony changes clearly more regularly every eight beats than
// every four, the beats are eighth notes: the tracker may count those in a
// slow song whose hi-hat plays them.
constexpr double kEighthsRatio = 1.5;

// What each beat brings: its chroma and loudness.
struct Beats {
  std::vector<Chroma> chromaSums;  // the hops' chroma summed
  std::vector<double> decibels;    // the hops' mean loudness
  std::vector<double> startHops;
};

double Decibels(float meanSquare) {
  return std::max(kFloorDecibels, 10.0 * std::log10(static_cast<double>(meanSquare)));
}

// The chroma hops of each beat: those whose middle lies within it.
Beats MeasureBeats(const SongFeatures& features, const std::vector<double>& beats) {
  const double onsetHopsPerChromaHop =
      static_cast<double>(features.grid.ChromaHop()) / features.grid.OnsetHop();
  const std::size_t hops = features.chroma.size();
  const auto firstHop = [&](double beat) {
    return std::min(hops, static_cast<std::size_t>(
                              std::max(0.0, std::ceil(beat / onsetHopsPerChromaHop - 0.5))));
  };
  Beats measured;
  for (std::size_t beat = 0; beat + 1 < beats.size(); ++beat) {
    const std::size_t from = firstHop(beats[beat]);
    const std::size_t to = std::min(hops, std::max(from + 1, firstHop(beats[beat + 1])));
    Chroma sum{};
    double decibels = kFloorDecibels;
    if (from < to) {
      double total = 0.0;
      for (std::size_t hop = from; hop < to; ++hop) {
        for (std::size_t i = 0; i < kPitchClasses; ++i) sum[i] += features.chroma[hop][i];
        total += Decibels(features.energy[hop]);
      }
      decibels = total / static_cast<double>(to - from);
    }
    measured.chromaSums.push_back(sum);
    measured.decibels.push_back(decibels);
    measured.startHops.push_back(beats[beat]);
  }
  return measured;
}

Chroma Compressed(const Chroma& sum, double decibels) {
  return decibels >= kSilentDecibels ? CompressedChroma(sum) : Chroma{};
}

// `values` in standard deviations, less their mean.
void Standardise(std::vector<double>& values) {
  if (values.empty()) return;
  const double mean = std::accumulate(values.begin(), values.end(), 0.0) / values.size();
  double squares = 0.0;
  for (const double value : values) squares += (value - mean) * (value - mean);
  const double deviation = std::sqrt(squares / values.size());
  for (double& value : values) value = deviation > 1e-12 ? (value - mean) / deviation : 0.0;
}

// How much the harmony of each beat differs from the beat's before.
std::vector<double> HarmonicChange(const Beats& beats) {
  const std::size_t count = beats.decibels.size();
  std::vector<double> change(count, 0.0);
  Chroma before{};
  for (std::size_t beat = 0; beat < count; ++beat) {
    const Chroma chroma = UnitLength(Compressed(beats.chromaSums[beat], beats.decibels[beat]));
    if (beat > 0) change[beat] = 1.0 - Similarity(before, chroma);
    before = chroma;
  }
  return change;
}

// How much more the harmony changes on the beats of its most changing
// place in a cycle of `period` beats than on a typical beat.
double ChangeAtBestPlace(const std::vector<double>& change, std::size_t period) {
  if (change.empty()) return 0.0;
  std::vector<double> sorted = change;
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  double best = 0.0;
  for (std::size_t place = 0; place < period && place < change.size(); ++place) {
    double sum = 0.0;
    std::size_t beats = 0;
    for (std::size_t beat = place; beat < change.size(); beat += period, ++beats) {
      sum += change[beat];
    }
    best = std::max(best, sum / static_cast<double>(beats));
  }
  return best - *middle;
}

// The beats two by two, from the one on which the harmony changes more
// often: the beats of a tracker that counted eighth notes.
Beats Paired(const Beats& eighths, const std::vector<double>& change) {
  double even = 0.0;
  double odd = 0.0;
  for (std::size_t beat = 0; beat < change.size(); ++beat)
    (beat % 2 == 0 ? even : odd) += change[beat];
  Beats beats;
  for (std::size_t first = even >= odd ? 0 : 1; first + 1 < eighths.decibels.size(); first += 2) {
    Chroma sum = eighths.chromaSums[first];
    for (std::size_t i = 0; i < kPitchClasses; ++i) sum[i] += eighths.chromaSums[first + 1][i];
    beats.chromaSums.push_back(sum);
    beats.decibels.push_back((eighths.decibels[first] + eighths.decibels[first + 1]) / 2.0);
    beats.startHops.push_back(eighths.startHops[first]);
  }
  return beats;
}

// How much each beat sounds like a downbeat: its harmonic change from the
// beat before (`change`) plus its accent over the beats beside it, each in
// standard deviations from its mean.
std::vector<double> DownbeatEvidence(const Beats& beats, std::vector<double> change) {
  const std::size_t count = beats.decibels.size();
  std::vector<double> accent(count, 0.0);
  for (std::size_t beat = 0; beat < count; ++beat) {
    if (beat > 0 && beat + 1 < count) {
      const double beside = (beats.decibels[beat - 1] + beats.decibels[beat + 1]) / 2.0;
      accent[beat] =
          std::clamp(beats.decibels[beat] - beside, -kMostAccentDecibels, kMostAccentDecibels);
    }
  }
  Standardise(change);
  Standardise(accent);
  std::vector<double> evidence(count);
  for (std::size_t beat = 0; beat < count; ++beat) evidence[beat] = change[beat] + accent[beat];
  return evidence;
}

// Each beat's place in its bar (0: the downbeat) along the path that
// gathers the most evidence on its downbeats, less kSlipCost for each
// place that does not follow the one before.
std::vector<std::uint8_t> PlacesInBar(const std::vector<double>& evidence) {
  const std::size_t count = evidence.size();
  std::vector<std::array<std::uint8_t, kBeatsPerBar>> cameFrom(count);
  std::array<double, kBeatsPerBar> score{};
  for (std::size_t beat = 0; beat < count; ++beat) {
    std::array<double, kBeatsPerBar> next{};
    for (std::size_t place = 0; place < kBeatsPerBar; ++place) {
      const std::size_t follows = (place + kBeatsPerBar - 1) % kBeatsPerBar;
      std::size_t best = follows;
      for (std::size_t from = 0; from < kBeatsPerBar; ++from) {
        const double cost = from == follows ? 0.0 : kSlipCost;
        const double bestCost = best == follows ? 0.0 : kSlipCost;
        if (score[from] - cost > score[best] - bestCost) best = from;
      }
      cameFrom[beat][place] = static_cast<std::uint8_t>(best);
      next[place] =
          score[best] - (best == follows ? 0.0 : kSlipCost) + (place == 0 ? evidence[beat] : 0.0);
    }
    score = next;
  }
  std::vector<std::uint8_t> places(count);
  if (count == 0) return places;
  places.back() =
      static_cast<std::uint8_t>(std::max_element(score.begin(), score.end()) - score.begin());
  for (std::size_t beat = count - 1; beat > 0; --beat) {
    places[beat - 1] = cameFrom[beat][places[beat]];
  }
  return places;
}

}  // namespace

Bars FindBars(const SongFeatures& features, const std::vector<double>& beats) {
  Beats measured = MeasureBeats(features, beats);
  std::vector<double> change = HarmonicChange(measured);
  if (ChangeAtBestPlace(change, 2 * kBeatsPerBar) >
      kEighthsRatio * std::max(0.0, ChangeAtBestPlace(change, kBeatsPerBar))) {
    measured = Paired(measured, change);
    change = HarmonicChange(measured);
  }
  const std::vector<std::uint8_t> places =
      PlacesInBar(DownbeatEvidence(measured, std::move(change)));
  std::vector<std::size_t> downbeats;
  for (std::size_t beat = 0; beat < places.size(); ++beat) {
    if (places[beat] == 0) downbeats.push_back(beat);
  }
  Bars bars;
  for (std::size_t bar = 0; bar + 1 < downbeats.size(); ++bar) {
    Chroma sum{};
    double decibels = 0.0;
    for (std::size_t beat = downbeats[bar]; beat < downbeats[bar + 1]; ++beat) {
      for (std::size_t i = 0; i < kPitchClasses; ++i) sum[i] += measured.chromaSums[beat][i];
      decibels += measured.decibels[beat];
    }
    decibels /= static_cast<double>(downbeats[bar + 1] - downbeats[bar]);
    bars.startHops.push_back(measured.startHops[downbeats[bar]]);
    bars.chroma.push_back(Compressed(sum, decibels));
    bars.decibels.push_back(decibels);
  }
  MakeComparable(bars.chroma);
  return bars;
}

}  // namespace suggest
