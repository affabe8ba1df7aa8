// Compares a converted sound with the sine it was made from, sample by
// sample: the signal-to-noise ratio against that very sine at the same
// instants, with no shift and no gain fitted.  A sound one sample late or a
// little too loud or too soft therefore scores low: a 1 kHz tone one sample
// late at 44.1 kHz scores about 17 dB, one 0.1 dB too loud about 39 dB,
// while a 16-bit source converted well scores above 85 dB.
#pragma once

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

// A sine as the input holds it.
struct KnownTone {
  double frequency = 0;     // Hz
  double amplitude = 0.5;   // of full scale, 1.0 being 0 dBFS
  double startSeconds = 0;  // when its phase is 0, from the start of the sound
};

// The signal-to-noise ratio in dB of `signal` (full scale 1.0, sampled at
// `sampleRate` Hz) against `tone`, over the middle 80 % of the signal: the
// edges hold the tone's abrupt start and end, which no resampler passes
// unchanged.  -infinity when there is nothing to compare.
inline double SignalToNoiseDb(const std::vector<double>& signal, double sampleRate,
                              const KnownTone& tone) {
  const std::size_t begin = signal.size() / 10;
  const std::size_t end = signal.size() - signal.size() / 10;
  double tonePower = 0;
  double noisePower = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const double seconds = static_cast<double>(i) / sampleRate - tone.startSeconds;
    const double expected =
        tone.amplitude * std::sin(2 * std::numbers::pi * tone.frequency * seconds);
    tonePower += expected * expected;
    noisePower += (signal[i] - expected) * (signal[i] - expected);
  }
  if (tonePower == 0) return -std::numeric_limits<double>::infinity();
  return 10 * std::log10(tonePower / noisePower);
}
