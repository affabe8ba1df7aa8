#include "audio/true_peak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <future>
#include <numbers>
#include <thread>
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
// Interpolated values summed at once, in vectors of eight; kRun is a
// multiple of it.
constexpr std::size_t kLanes = 8;
constexpr std::size_t kVectors = 4;
constexpr std::size_t kSums = kLanes * kVectors;
// Samples from which the meter takes a second core: a second of sound.
constexpr std::size_t kSamplesWorthAThread = 48000;
using Vector = float __attribute__((vector_size(kLanes * sizeof(float))));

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

// Arrays of floats without padding, one after another in the vector.
using Phases = std::vector<std::array<float, kTaps>>;
static_assert(sizeof(std::array<float, kTaps>) == kTaps * sizeof(float));

// The largest magnitude of the interpolated values at every phase between
// sample m and m + 1, for m = 0 to count - 1, where sample m - kTaps/2 + 1 + i
// is padded[m + 1 + i].  `padded` holds count rounded up to kSums, plus
// kTaps, values.  Built for AVX2 too, where the processor has it: eight
// values a step instead of four, the same products and sums in the same
// order (AVX2 brings no fused multiply-add), so the same peak to the bit.
// The phases' coefficients lie one after another (kTaps each).  Only plain
// operations inside: a clone for another processor cannot call the
// library's inline helpers.
__attribute__((target_clones("avx2", "default"))) float PeakBetween(
    const float* padded, std::size_t count, const float* phases, std::size_t phaseCount) {
  float peak = 0.0f;
  for (std::size_t phase = 0; phase < phaseCount; ++phase) {
    const float* coefficients = phases + phase * kTaps;
    for (std::size_t first = 0; first < count; first += kSums) {
      // The sums stay in registers while the taps pass, in several vectors,
      // so that an addition need not wait for the one before.
      Vector sums[kVectors] = {};
      for (int i = 0; i < kTaps; ++i) {
        const float* from = padded + first + 1 + i;
        const float coefficient = coefficients[i];
#pragma GCC unroll 4
        for (std::size_t v = 0; v < kVectors; ++v) {
          Vector values;
          __builtin_memcpy(&values, from + v * kLanes, sizeof values);
          sums[v] += coefficient * values;
        }
      }
      for (std::size_t k = 0; k < kSums && first + k < count; ++k) {
        const float magnitude = __builtin_fabsf(sums[k / kLanes][k % kLanes]);
        if (magnitude > peak) peak = magnitude;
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
  const auto peakOfRuns = [&](std::size_t from, std::size_t to) {
    float runsPeak = 0.0f;
    for (std::size_t first = from; first < to; first += kRun) {
      runsPeak = std::max(runsPeak, PeakBetween(padded.data() + first,
                                                std::min(kRun, samples.size() - first),
                                                phases.front().data(), phases.size()));
    }
    return runsPeak;
  };
  // A long sound's second half is worked out on another core meanwhile: the
  // largest value is the same whichever half finds it.
  if (samples.size() >= kSamplesWorthAThread && std::thread::hardware_concurrency() > 1) {
    const std::size_t middle = runs / 2 * kRun;
    std::future<float> secondHalf =
        std::async(std::launch::async, peakOfRuns, middle, samples.size());
    peak = std::max({peak, peakOfRuns(0, middle), secondHalf.get()});
  } else {
    peak = std::max(peak, peakOfRuns(0, samples.size()));
  }

  // The start once more as a resampler that mirrors the sound before its
  // first sample sees it (FFmpeg's does, and so its loudness meter): an
  // abrupt start then reads higher, and such meters must not read the
  // ceiling passed either.
  static_assert(half <= kSums, "the mirrored start is one block of sums");
  std::array<float, kSums + kTaps> mirrored{};
  for (std::size_t q = 0; q < mirrored.size(); ++q) {
    // Sample q - half, and sample k stands for sample -k too.
    const std::size_t at = q >= half ? q - half : half - q;
    mirrored[q] = at < samples.size() ? samples[at] : 0.0f;
  }
  peak = std::max(peak, PeakBetween(mirrored.data(), std::min(half, samples.size()),
                                    phases.front().data(), phases.size()));
  return peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -HUGE_VAL;
}
