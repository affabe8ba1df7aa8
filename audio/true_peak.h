// The true peak of a sound: the highest level its waveform reaches between
// the samples too, found by oversampling.
//
// Samples are mono floating point, full scale at -1.0 and +1.0.  Levels are
// in dBTP (decibels relative to full scale, of the true peak); digital
// silence is -infinity.
#pragma once

#include <cstdint>
#include <span>

// The oversampling factor for `sampleRate` frames per second: at least 8,
// and fine enough to reach 192 kHz, as other meters do, so that no meter
// that follows the common recommendation reads a higher peak.
[[nodiscard]] unsigned TruePeakOversampling(std::uint32_t sampleRate);

// The true peak of `samples` at `sampleRate`, in dBTP: the largest magnitude
// of the samples and of the values that a windowed-sinc interpolation puts
// between them.  Before the first and after the last sample the sound is
// taken as silent, as a player sees it.
[[nodiscard]] double TruePeak(std::span<const float> samples, std::uint32_t sampleRate);
