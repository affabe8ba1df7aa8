// Integer PCM samples to floating point and back, a block at a time.
//
// Floating-point samples are full scale at -1.0 and +1.0: an 8-bit sample is
// (value - 128) / 128, a 16-bit one value / 32768, a 24-bit one
// value / 8388608, a 32-bit one value / 2147483648.  Frame counts are per
// channel; the caller provides buffers large enough for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/sound/pcm_format.h"

// Whether DecodeMono() reads samples of `format`: 8, 16, 24 or 32 bits, at
// least one channel, and frames of exactly one sample per channel.
[[nodiscard]] bool IsDecodable(const os::PcmFormat& format);

// Reads `frames` frames of a decodable `format` from `source` and writes one
// sample per frame, the average of its channels.
void DecodeMono(const std::uint8_t* source, const os::PcmFormat& format, std::size_t frames,
                float* out);

// Writes `count` samples as signed 16-bit little-endian PCM, each rounded to
// the nearest step and clipped to the range.  No dither, so the same input
// always gives the same output.
void EncodeSigned16(const float* samples, std::size_t count, std::uint8_t* out);
