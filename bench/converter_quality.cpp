// Measures the quality figures of the sample conversion as the program uses
// it (PcmData in, ConvertSamples on the shipped resampler, 16-bit mono out):
//   - a 1 kHz sine at -3 dBFS, 48 kHz -> 44.1 kHz: SNR against the exact sine;
//   - a 20 kHz tone at -1 dBFS, 44.1 kHz -> 32 kHz: the level of its alias,
//     which folds to 32 - 20 = 12 kHz, measured in the steady state;
//   - 5-minute 44.1 kHz sources -> 32 kHz: the destination's frame count
//     against round(frames x 32000 / 44100).
// Prints every figure with its target.  Exit status: 0 when all targets are
// met, 1 when one is missed, 2 when a conversion fails.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <spanstream>
#include <string>
#include <vector>

#include "audio/pcm_data.h"
#include "audio/sample_conversion.h"
#include "os/sound/resampler_soxr.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// A 16-bit sample of value v stands for v / 32768 of full scale, as the
// converter reads it; a full-scale sine has amplitude 32768.
constexpr double kFullScale = 32768.0;

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A RIFF/WAVE image of 16-bit PCM holding `samples` (interleaved).
std::string WaveImage(std::uint32_t rate, std::uint16_t channels,
                      const std::vector<std::int16_t>& samples) {
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * 2);
  std::string image;
  image.reserve(44 + dataBytes);
  image += "RIFF";
  PutLittleEndian(image, 36 + dataBytes, 4);
  image += "WAVEfmt ";
  PutLittleEndian(image, 16, 4);
  PutLittleEndian(image, 1, 2);  // integer PCM
  PutLittleEndian(image, channels, 2);
  PutLittleEndian(image, rate, 4);
  PutLittleEndian(image, rate * blockAlign, 4);
  PutLittleEndian(image, blockAlign, 2);
  PutLittleEndian(image, 16, 2);
  image += "data";
  PutLittleEndian(image, dataBytes, 4);
  for (const std::int16_t sample : samples) {
    PutLittleEndian(image, static_cast<std::uint16_t>(sample), 2);
  }
  return image;
}

// Converts interleaved 16-bit samples to 16-bit mono at `targetRate` through
// PcmData and ConvertSamples.  False when any step fails.
bool ConvertToMono(const std::vector<std::int16_t>& samples, std::uint32_t rate,
                   std::uint16_t channels, std::uint32_t targetRate,
                   std::vector<std::int16_t>& converted) {
  const std::string image = WaveImage(rate, channels, samples);
  std::ispanstream stream{std::span<const char>(image)};
  const std::expected<PcmData, ConversionFailure> source = LoadPcmData(stream, {}, u"bench");
  if (!source) return false;

  os::SoxrResamplerFactory resamplers;
  const std::expected<std::vector<std::uint8_t>, ConversionFailure> destination =
      ConvertSamples(
      *source, {.sampleRate = targetRate, .byteLimit = SIZE_MAX, .startFrame = 0, .shaper = {}},
      resamplers, u"bench");
  if (!destination) return false;

  const std::span<const std::uint8_t> bytes = *destination;
  converted.resize(bytes.size() / 2);
  for (std::size_t i = 0; i < converted.size(); ++i) {
    converted[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return true;
}

// A mono sine of `seconds` at `rate`, amplitude `level` of full scale, rounded
// to 16 bits.
std::vector<std::int16_t> Sine(double frequency, double level, std::uint32_t rate,
                               double seconds) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rate));
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double value = level * kFullScale * std::sin(2 * kPi * frequency * n / rate);
    samples[n] = static_cast<std::int16_t>(std::clamp(std::lrint(value), -32768L, 32767L));
  }
  return samples;
}

double Decibels(double ratio) { return 20 * std::log10(ratio); }

// The amplitude (in 16-bit units) of the component at `frequency` in
// `window`, through a Hann-windowed single-bin DFT (Goertzel).
double ToneAmplitude(std::span<const std::int16_t> window, double frequency,
                     std::uint32_t rate) {
  const double step = 2 * kPi * frequency / rate;
  const double coefficient = 2 * std::cos(step);
  double previous = 0, beforePrevious = 0, weights = 0;
  const std::size_t n = window.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double weight = 0.5 - 0.5 * std::cos(2 * kPi * i / (n - 1));
    weights += weight;
    const double current = weight * window[i] + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  const double real = previous - beforePrevious * std::cos(step);
  const double imaginary = beforePrevious * std::sin(step);
  return 2 * std::hypot(real, imaginary) / weights;
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// 1 kHz at -3 dBFS, 48 kHz -> 44.1 kHz, compared with the exact sine over
// the steady part (the first and last quarter second left out).
int SineSnr() {
  constexpr double kLevelDb = -3, kFrequency = 1000, kSeconds = 4;
  const double level = std::pow(10.0, kLevelDb / 20);
  std::vector<std::int16_t> out;
  if (!ConvertToMono(Sine(kFrequency, level, 48000, kSeconds), 48000, 1, 44100, out)) return 2;
  double signal = 0, noise = 0;
  for (std::size_t m = 44100 / 4; m + 44100 / 4 < out.size(); ++m) {
    const double exact = level * kFullScale * std::sin(2 * kPi * kFrequency * m / 44100);
    signal += exact * exact;
    noise += (out[m] - exact) * (out[m] - exact);
  }
  const double snr = 10 * std::log10(signal / noise);
  const bool met = snr >= 90;
  std::printf("  1 kHz sine at -3 dBFS, 48000 -> 44100 Hz: SNR %.1f dB against the exact sine"
              " (target >= 90 dB): %s\n", snr, Verdict(met));
  return met ? 0 : 1;
}

// 20 kHz at -1 dBFS, 44.1 kHz -> 32 kHz: the alias at 12 kHz over one second
// of steady output, after the first half second.
int AliasLevel() {
  constexpr double kLevelDb = -1, kSeconds = 3, kAlias = 32000 - 20000;
  const double level = std::pow(10.0, kLevelDb / 20);
  std::vector<std::int16_t> out;
  if (!ConvertToMono(Sine(20000, level, 44100, kSeconds), 44100, 1, 32000, out)) return 2;
  const std::span<const std::int16_t> window = std::span(out).subspan(16000, 32000);
  const double alias = Decibels(ToneAmplitude(window, kAlias, 32000) / kFullScale);
  double power = 0;
  for (const std::int16_t sample : window) power += static_cast<double>(sample) * sample;
  // As the level of a sine of the same power: the whole output counts as
  // leakage, since nothing of a 20 kHz tone belongs below 16 kHz.
  const double whole = 10 * std::log10(2 * power / window.size() / (kFullScale * kFullScale));
  const bool met = alias <= -90;
  std::printf("  20 kHz tone at -1 dBFS, 44100 -> 32000 Hz: alias at 12 kHz %.1f dBFS"
              " (target <= -90 dBFS): %s; whole steady output %.1f dBFS\n",
              alias, Verdict(met), whole);
  return met ? 0 : 1;
}

// Five minutes of stereo at 44.1 kHz (plus a few odd frame counts around it)
// to 32 kHz: the destination holds round(frames x 32000 / 44100) frames +-1.
int DestinationLength() {
  int result = 0;
  for (const std::size_t frames : {13230000u, 13230001u, 13230007u, 13229989u}) {
    std::vector<std::int16_t> samples(frames * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<std::int16_t>((i * 7919) % 2001) - 1000;  // quiet, busy
    }
    std::vector<std::int16_t> out;
    if (!ConvertToMono(samples, 44100, 2, 32000, out)) return 2;
    const long long expected = std::llround(frames * 32000.0 / 44100.0);
    const long long got = static_cast<long long>(out.size());
    const bool met = std::llabs(got - expected) <= 1;
    std::printf("  %zu frames of 44100 Hz stereo -> 32000 Hz: %lld frames"
                " (target %lld +-1): %s\n", frames, got, expected, Verdict(met));
    if (!met) result = 1;
  }
  return result;
}

}  // namespace

int main() {
  std::printf("converter quality (ConvertSamples on the shipped resampler):\n");
  int worst = 0;
  for (int (*measure)() : {SineSnr, AliasLevel, DestinationLength}) {
    const int result = measure();
    if (result == 2) {
      std::printf("  conversion failed\n");
      return 2;
    }
    worst = std::max(worst, result);
  }
  return worst;
}
