#include "suggest/beat_grid.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "suggest/aubio_handles.h"

namespace suggest {
namespace {

// aubio's tempo object: the tracker looks at about six seconds of the flux
// and moves on by a quarter of them.
constexpr double kTrackedSeconds = 5.8;
constexpr smpl_t kPeakThreshold = 0.3f;
// Above some 145 BPM the tracker falls to half the tempo now and then:
// its tempo is taken as the shorter one it keeps for at least a fifth of
// the song, and each span of one and a half of its beats or more is split
// into whole beats again.
constexpr double kShortSpanShare = 0.2;
constexpr double kSkippedBeat = 1.5;
// How far a beat moves onto an onset: a fifth of a beat reaches the drift
// between the tracker's corrections, and stays clear of the off-beat half
// way to the next beat.
constexpr double kSnapReach = 0.2;

template <typename Handle>
Handle Checked(Handle handle) {
  if (!handle) throw std::bad_alloc();
  return handle;
}

// Puts back the beats that the tracker skipped at half the tempo.
void RestoreSkippedBeats(std::vector<double>& beats) {
  if (beats.size() < 2) return;
  std::vector<double> spans(beats.size() - 1);
  for (std::size_t i = 0; i + 1 < beats.size(); ++i) spans[i] = beats[i + 1] - beats[i];
  const auto shortSpan =
      spans.begin() + static_cast<std::ptrdiff_t>(kShortSpanShare * (spans.size() - 1));
  std::nth_element(spans.begin(), shortSpan, spans.end());
  const double period = *shortSpan;
  if (!(period > 0.0)) return;
  std::vector<double> restored{beats.front()};
  for (std::size_t i = 0; i + 1 < beats.size(); ++i) {
    const double span = beats[i + 1] - beats[i];
    const long parts = span >= kSkippedBeat * period ? std::lround(span / period) : 1;
    for (long part = 1; part < parts; ++part) {
      restored.push_back(beats[i] + span * static_cast<double>(part) / static_cast<double>(parts));
    }
    restored.push_back(beats[i + 1]);
  }
  beats = std::move(restored);
}

// Moves each beat onto the largest flux within kSnapReach of a beat of it.
void SnapToOnsets(const std::vector<float>& flux, std::vector<double>& beats) {
  const std::vector<double> tracked = beats;
  for (std::size_t i = 0; i < beats.size(); ++i) {
    // The beat's period: the mean of the spans to its neighbours.
    const std::size_t first = i == 0 ? 0 : i - 1;
    const std::size_t last = std::min(i + 1, tracked.size() - 1);
    const double period = last > first ? (tracked[last] - tracked[first]) / (last - first) : 0.0;
    const double reach = kSnapReach * period;
    const auto from = static_cast<std::size_t>(std::max(0.0, std::floor(tracked[i] - reach)));
    const auto to =
        std::min(flux.size(), static_cast<std::size_t>(std::ceil(tracked[i] + reach)) + 1);
    if (from >= to) continue;
    beats[i] = static_cast<double>(std::max_element(flux.begin() + from, flux.begin() + to) -
                                   flux.begin());
  }
}

}  // namespace

std::vector<double> TrackBeats(const SongFeatures& features) {
  const AnalysisGrid& grid = features.grid;
  const auto hop = static_cast<uint_t>(grid.OnsetHop());
  const auto length = static_cast<uint_t>(
      std::exp2(std::ceil(std::log2(kTrackedSeconds * grid.sampleRate / hop))));
  const uint_t step = length / 4;
  const BeatTracker tracker(
      Checked(BeatTracker(new_aubio_beattracking(length, hop, grid.sampleRate))));
  const PeakPicker picker(Checked(PeakPicker(new_aubio_peakpicker())));
  if (aubio_peakpicker_set_threshold(picker.get(), kPeakThreshold) != 0) return {};
  const FloatVector tracked(Checked(FloatVector(new_fvec(length))));
  const FloatVector predicted(Checked(FloatVector(new_fvec(step))));
  const FloatVector flux(Checked(FloatVector(new_fvec(1))));
  const FloatVector onset(Checked(FloatVector(new_fvec(1))));

  std::vector<double> beats;
  // Where in the current step the next flux value goes; the tracker runs
  // once a step is full, and predicts the beats of the step that follows.
  uint_t inStep = 0;
  for (std::size_t at = 0; at < features.flux.size(); ++at) {
    if (inStep == step) {
      aubio_beattracking_do(tracker.get(), tracked.get(), predicted.get());
      std::copy(tracked->data + step, tracked->data + length, tracked->data);
      std::fill(tracked->data + length - step, tracked->data + length, 0.0f);
      inStep = 0;
    }
    flux->data[0] = features.flux[at];
    aubio_peakpicker_do(picker.get(), flux.get(), onset.get());
    tracked->data[length - step + inStep] =
        aubio_peakpicker_get_thresholded_input(picker.get())->data[0];
    // The tracker's predictions: the count plus one, then the places.
    for (uint_t i = 1; i < static_cast<uint_t>(predicted->data[0]) && i < step; ++i) {
      if (static_cast<uint_t>(std::floor(predicted->data[i])) == inStep) {
        beats.push_back(static_cast<double>(at) +
                        (predicted->data[i] - std::floor(predicted->data[i])));
      }
    }
    ++inStep;
  }
  RestoreSkippedBeats(beats);
  SnapToOnsets(features.flux, beats);
  return beats;
}

}  // namespace suggest
