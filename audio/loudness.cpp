#include "audio/loudness.h"

#include <ebur128.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "audio/excerpt.h"
#include "audio/true_peak.h"

namespace {

// Where a gain puts the true peak by our meter: under the ceiling by a
// margin, since other meters interpolate differently (ffmpeg's ebur128
// filter, at 192 kHz, reads up to a few hundredths of a dB apart).
constexpr double kTruePeakAim = kTruePeakCeiling - 0.06;
// What our meter may read on the written samples and still pass: rounding
// to 16 bits moves the peak by far less than the difference.
constexpr double kTruePeakPass = kTruePeakCeiling - 0.05;

// Renders at most.  More than one are needed when the unchanged excerpt
// was clipped (resampling can take a full-scale song past full scale), so
// that its true peak read lower than the one the gain scales: each render
// then lowers the gain by what the last passed the aim by.
constexpr int kMostRenders = 6;

// The shortest excerpt that has an integrated loudness: one gating block.
constexpr double kShortestMeasurableSeconds = 0.4;

struct MeterDeleter {
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

std::vector<float> ToFloat(std::span<const std::uint8_t> samples) {
  std::vector<float> values(samples.size() / 2);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto value =
        static_cast<std::int16_t>(samples[2 * i] | (samples[2 * i + 1] << 8));
    values[i] = static_cast<float>(value) / 32768.0f;
  }
  return values;
}

}  // namespace

std::optional<LoudnessReading> MeasureLoudness(std::span<const std::uint8_t> samples,
                                               std::uint32_t sampleRate) {
  const std::unique_ptr<ebur128_state, MeterDeleter> meter(
      ebur128_init(1, sampleRate, EBUR128_MODE_I));
  if (!meter) return std::nullopt;
  const std::vector<float> values = ToFloat(samples);
  if (ebur128_add_frames_float(meter.get(), values.data(), values.size()) != EBUR128_SUCCESS) {
    return std::nullopt;
  }
  LoudnessReading reading;
  if (ebur128_loudness_global(meter.get(), &reading.integrated) != EBUR128_SUCCESS) {
    reading.integrated = -HUGE_VAL;
  }
  reading.truePeak = TruePeak(values, sampleRate);
  return reading;
}

std::expected<LoudnessOutcome, std::string> BringToLoudness(
    double targetLufs, std::uint32_t sampleRate, std::span<const std::uint8_t> unchanged,
    const RenderWithGain& render) {
  constexpr const char* kNoMeter = "the loudness meter cannot be set up";
  const std::optional<LoudnessReading> before = MeasureLoudness(unchanged, sampleRate);
  if (!before) return std::unexpected(kNoMeter);
  LoudnessOutcome outcome{.before = *before,
                          .after = *before,
                          .excerptSeconds = static_cast<double>(unchanged.size() / 2) / sampleRate};
  if (!std::isfinite(before->integrated)) return outcome;

  // The loudness and the true peak both follow the gain, dB for dB.
  double gain = targetLufs - before->integrated;
  if (before->truePeak + gain > kTruePeakAim) {
    gain = kTruePeakAim - before->truePeak;
    outcome.heldByCeiling = true;
  }
  for (int renders = 0; renders < kMostRenders; ++renders) {
    const std::optional<std::span<const std::uint8_t>> written = render(gain);
    if (!written) return std::unexpected("");
    const std::optional<LoudnessReading> after = MeasureLoudness(*written, sampleRate);
    if (!after) return std::unexpected(kNoMeter);
    outcome.after = *after;
    outcome.gainDb = gain;
    if (after->truePeak <= kTruePeakPass) return outcome;
    gain -= after->truePeak - kTruePeakAim;
    outcome.heldByCeiling = true;
  }
  char reason[96];
  std::snprintf(reason, sizeof reason, "the true peak stays at %.2f dBTP, above %.1f dBTP",
                outcome.after.truePeak, kTruePeakCeiling);
  return std::unexpected(reason);
}

namespace {

// "-14.0 LUFS (true peak -1.1 dBTP)".  A gain down to the lowest target can
// take an excerpt under the meter's gate, or to digital silence, once it is
// rounded to 16 bits: then the figures are no numbers, and the text says
// what they mean instead.
std::string DescribeReading(const LoudnessReading& reading) {
  char text[96];
  if (std::isfinite(reading.integrated)) {
    std::snprintf(text, sizeof text, "%.1f LUFS", reading.integrated);
  } else {
    std::snprintf(text, sizeof text, "below %.0f LUFS", kLowestLoudnessTarget);
  }
  std::string described = text;
  if (std::isfinite(reading.truePeak)) {
    std::snprintf(text, sizeof text, " (true peak %.1f dBTP)", reading.truePeak);
    described += text;
  } else {
    described += " (silent)";
  }
  return described;
}

}  // namespace

std::string DescribeLoudness(const LoudnessOutcome& outcome) {
  char line[320];
  if (std::isfinite(outcome.before.integrated)) {
    std::snprintf(line, sizeof line, "loudness: %s before, %s after a gain of %+.1f dB%s",
                  DescribeReading(outcome.before).c_str(), DescribeReading(outcome.after).c_str(),
                  outcome.gainDb,
                  outcome.heldByCeiling ? ", held under the true-peak ceiling of -1.0 dBTP" : "");
  } else if (outcome.excerptSeconds < kShortestMeasurableSeconds) {
    std::snprintf(line, sizeof line,
                  "loudness: the excerpt of %s is too short to measure (%s at least); it is "
                  "written without a gain",
                  DescribeTime(outcome.excerptSeconds).c_str(),
                  DescribeTime(kShortestMeasurableSeconds).c_str());
  } else {
    std::snprintf(line, sizeof line,
                  "loudness: the excerpt is too quiet to measure (below %.0f LUFS throughout); "
                  "it is written without a gain",
                  kLowestLoudnessTarget);
  }
  return line;
}
