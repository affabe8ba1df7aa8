// Bringing an excerpt to a loudness: its integrated loudness (EBU R128, by
// libebur128) and true peak (TruePeak), measured on the 16-bit samples as
// they are written, and the gain that brings it to a target without letting
// its true peak pass the ceiling.
//
// Loudness is in LUFS, peaks in dBTP, gains in dB.  Samples are 16-bit
// little-endian mono PCM.
#pragma once

#include <cmath>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

// The targets that make sense: below -70 LUFS the meter's absolute gate
// drops everything, and 0 LUFS is already beyond what the ceiling lets most
// sounds reach.
inline constexpr double kLowestLoudnessTarget = -70.0;
inline constexpr double kHighestLoudnessTarget = 0.0;

// The true peak that a gain never takes the excerpt past, as promised.
inline constexpr double kTruePeakCeiling = -1.0;

struct LoudnessReading {
  // Undefined (-infinity) for an excerpt shorter than one 400 ms block, or
  // one whose blocks all lie below the -70 LUFS gate.
  double integrated = -HUGE_VAL;
  double truePeak = -HUGE_VAL;  // -infinity for digital silence
};

// Measures `samples` at `sampleRate`.  Nothing when the loudness meter
// cannot be set up.
[[nodiscard]] std::optional<LoudnessReading> MeasureLoudness(std::span<const std::uint8_t> samples,
                                                             std::uint32_t sampleRate);

struct LoudnessOutcome {
  LoudnessReading before;  // the excerpt as written without a gain
  LoudnessReading after;   // as written with `gainDb`
  double gainDb = 0.0;
  // The target would have taken the true peak past the ceiling, so the gain
  // stops short of it.
  bool heldByCeiling = false;
  double excerptSeconds = 0.0;
};

// Writes the excerpt with a gain in dB and gives the samples written: valid
// until the next call.  Nothing when the conversion failed (it has said why).
using RenderWithGain = std::function<std::optional<std::span<const std::uint8_t>>(double gainDb)>;

// Brings the excerpt to `targetLufs`: measures `unchanged` (the excerpt
// written without a gain), renders it with the gain that reaches the target
// or that keeps its true peak under the ceiling, and renders again, lower,
// while the true peak of what was written is still above it.  The last
// render is the one that stays.  `unchanged` is read before the first
// render, so it may lie in the buffer that the renders write.  An excerpt
// whose loudness is undefined is left as it is, with no render.  The error
// is the reason, empty when a render failed and has said why itself.
[[nodiscard]] std::expected<LoudnessOutcome, std::string> BringToLoudness(
    double targetLufs, std::uint32_t sampleRate, std::span<const std::uint8_t> unchanged,
    const RenderWithGain& render);

// The line that tells the user what the loudness option did: the figures
// before and after, or why the excerpt was left as it was.
[[nodiscard]] std::string DescribeLoudness(const LoudnessOutcome& outcome);
