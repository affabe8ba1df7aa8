#include "suggest/beat_grid.h"

#include <cmath>
#include <new>

#include "suggest/aubio_handles.h"

namespace suggest {
namespace {

// aubio's tempo object: the tracker looks at about six seconds of the flux
// and moves on by a quarter of them.
constexpr double kTrackedSeconds = 5.8;
constexpr smpl_t kPeakThreshold = 0.3f;

template <typename Handle>
Handle Checked(Handle handle) {
  if (!handle) throw std::bad_alloc();
  return handle;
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
  return beats;
}

}  // namespace suggest
