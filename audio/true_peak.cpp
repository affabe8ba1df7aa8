#include "audio/true_peak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Input samples that each interpolated value is made of.  64, with a Kaiser
// window of kWindowShape, read a tone's amplitude to within 0.02 dB up to
// 0.9 of the Nyquist frequency and keep its images far below it.
constexpr int kTaps = 64;
constexpr double kWindowShape = 9.0;  // the Kaiser window's beta

// Samples between which all phases are worked out in one go, so that the
// samples they are made of stay in the cache.
constexpr std::size_t kRun = 256;

double Sinc(double t) {
  if (t == 0.0) return 1.0;
  return std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
}

double Kaiser(double position) {  // position from -1 to 1
  const double inside = std::max(0.0, 1.0 - position * position);
  return std::cyl_bessel_i(0.0, kWindowShape * std::sqrt(inside)) /
         std::cyl_bessel_i(0.0, kWindowShape);
}

// The coefficients of the value at `phase`/`factor` of the way from sample
// m to m + 1, applied to samples m - kTaps/2 + 1 to m + kTaps/2.  They sum to
// 1, so a constant stays what it is.
std::array<float, kTaps> PhaseCoefficients(unsigned phase, unsigned factor) {
  constexpr double half = kTaps / 2;
  std::array<double, kTaps> exact{};
  double sum = 0.0;
  for (int i = 0; i < kTaps; ++i) {
    const double t = static_cast<double>(phase) / factor + half - 1 - i;
    exact[i] = Sinc(t) * Kaiser(t / half);
    sum += exact[i];
  }
  std::array<float, kTaps> coefficients{};
  for (int i = 0; i < kTaps; ++i) coefficients[i] = static_cast<float>(exact[i] / sum);
  return coefficients;
}

using Phases = std::vector<std::array<float, kTaps>>;

// The largest magnitude of the interpolated values at every phase between
// sample m and m + 1, for m = 0 to count - 1, where sample m - kTaps/2 + 1 + i
// is padded[m + 1 + i].  `padded` holds count rounded up to 8, plus kTaps,
// values.
float PeakBetween(const float* padded, std::size_t count, const Phases& phases) {
  float peak = 0.0f;
  for (const std::array<float, kTaps>& coefficients : phases) {
    for (std::size_t first = 0; first < count; first += 8) {
      // Eight sums at a time stay in registers while the taps pass.
      std::array<float, 8> sums{};
      for (int i = 0; i < kTaps; ++i) {
        const float* from = padded + first + 1 + i;
        const float coefficient = coefficients[i];
        for (std::size_t k = 0; k < 8; ++k) sums[k] += coefficient * from[k];
      }
      for (std::size_t k = 0; k < 8 && first + k < count; ++k) {
        peak = std::max(peak, std::abs(sums[k]));
      }
    }
  }
  return peak;
}

}  // namespace

unsigned TruePeakOversampling(std::uint32_t sampleRate) {
  constexpr std::uint32_t kMeterRate = 192000;
  if (sampleRate == 0) return 8;
  return std::max(8u, (kMeterRate + sampleRate - 1) / sampleRate);
}

double TruePeak(std::span<const float> samples, std::uint32_t sampleRate) {
  // The samples themselves are the values at phase 0.
  float peak = 0.0f;
  for (const float sample : samples) peak = std::max(peak, std::abs(sample));

  const unsigned factor = TruePeakOversampling(sampleRate);
  Phases phases;
  for (unsigned phase = 1; phase < factor; ++phase) {
    phases.push_back(PhaseCoefficients(phase, factor));
  }
  constexpr std::size_t half = kTaps / 2;

  // Silence on both sides, and to the end of the last run: sample m is
  // padded[m + half].
  const std::size_t runs = (samples.size() + kRun - 1) / kRun;
  std::vector<float> padded(runs * kRun + kTaps, 0.0f);
  std::copy(samples.begin(), samples.end(), padded.begin() + half);
  for (std::size_t first = 0; first < samples.size(); first += kRun) {
    peak = std::max(peak, PeakBetween(padded.data() + first,
                                      std::min(kRun, samples.size() - first), phases));
  }

  // The start once more as a resampler that mirrors the sound before its
  // first sample sees it (FFmpeg's does, and so its loudness meter): an
  // abrupt start then reads higher, and such meters must not read the
  // ceiling passed either.
  std::array<float, half + kTaps> mirrored{};
  for (std::size_t q = 0; q < mirrored.size(); ++q) {
    // Sample q - half, and sample k stands for sample -k too.
    const std::size_t at = q >= half ? q - half : half - q;
    mirrored[q] = at < samples.size() ? samples[at] : 0.0f;
  }
  peak = std::max(peak, PeakBetween(mirrored.data(), std::min(half, samples.size()), phases));
  return peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -HUGE_VAL;
}
