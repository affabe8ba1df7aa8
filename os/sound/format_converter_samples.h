// Integer PCM samples to floating point and back, a block at a time.
//
// Floating-point samples are full scale at -1.0 and +1.0: an 8-bit sample is
// (value - 128) / 128, a 16-bit one value / 32768, a 24-bit one
// value / 8388608, a 32-bit one value / 2147483648.  Frame counts are per
// channel; the caller provides buffers large enough for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/sound/format_converter.h"

namespace os::samples {

// Reads `frames` frames of `format` (8, 16, 24 or 32 bits) from `source`.
// With `mixDown`, writes one sample per frame, the average of its channels;
// otherwise writes every channel, interleaved.
void DecodeToFloat(const std::uint8_t* source, const WaveFormat& format,
                   std::size_t frames, bool mixDown, float* out);

// Writes `count` samples as `bits`-bit PCM (8 or 16), each rounded to the
// nearest step and clipped to the range of the format.  No dither, so the
// same input always gives the same output.
void EncodeFromFloat(const float* samples, std::size_t count,
                     std::uint16_t bits, std::uint8_t* out);

}  // namespace os::samples
