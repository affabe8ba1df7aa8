// Measures a steady sine: its frequency by counting zero crossings and its
// peak amplitude from its RMS level, over the middle 80 % of the signal (the
// edges carry encoder ramps and the resampler's settling).
#pragma once

#include <cmath>
#include <vector>

struct ToneMeasure {
  double frequency = 0;  // Hz
  double amplitude = 0;  // of full scale, 1.0 being 0 dBFS
};

inline ToneMeasure MeasureTone(const std::vector<double>& signal, double sampleRate) {
  ToneMeasure measure;
  const std::size_t begin = signal.size() / 10;
  const std::size_t end = signal.size() - signal.size() / 10;
  if (end <= begin + 2) return measure;

  // Crossings from below zero to zero or above, located to a fraction of a
  // sample; the frequency is (crossings - 1) periods over their span.
  double first = -1;
  double last = -1;
  int crossings = 0;
  double sumOfSquares = 0;
  for (std::size_t i = begin; i < end; ++i) {
    sumOfSquares += signal[i] * signal[i];
    if (i > begin && signal[i - 1] < 0 && signal[i] >= 0) {
      const double at = static_cast<double>(i - 1) + signal[i - 1] / (signal[i - 1] - signal[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings >= 2) measure.frequency = (crossings - 1) * sampleRate / (last - first);
  measure.amplitude = std::sqrt(sumOfSquares / static_cast<double>(end - begin)) * std::sqrt(2.0);
  return measure;
}
