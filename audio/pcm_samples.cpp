/*
 * Converts integer PCM bytes to mono floats and 16-bit samples back to bytes. DecodeMono picks one
 * of four sample readers by bit width and hands it to Decode, which copies mono samples directly
 * and averages wider frames through MixDown. IsDecodable must hold before DecodeMono is called:
 * Decode steps by channels times the sample width, and DecodeMono writes nothing for other widths.
 */
#include "audio/pcm_samples.h"

#include <algorithm>
#include <cmath>

namespace {

// One sample of each width, little-endian, as a float at full scale 1.0.
struct Unsigned8 {
  static constexpr std::size_t kBytes = 1;
  static float Read(const std::uint8_t* p) {
    // Unsigned 8-bit samples have their zero at 128, so byte 0 gives -1.0 and byte 255 gives
    // 127/128.
    return static_cast<float>(static_cast<int>(p[0]) - 128) * (1.0f / 128.0f);
  }
};
struct Signed16 {
  static constexpr std::size_t kBytes = 2;
  static float Read(const std::uint8_t* p) {
    // The cast to int16_t takes the high bit as the sign: bytes 0x00 0x80 give -32768, exactly
    // -1.0.
    const auto value = static_cast<std::int16_t>(p[0] | (p[1] << 8));
    return static_cast<float>(value) * (1.0f / 32768.0f);
  }
};
struct Signed24 {
  static constexpr std::size_t kBytes = 3;
  static float Read(const std::uint8_t* p) {
    // Build the sample in the top 24 bits, so the shift extends its sign.
    const auto shifted = static_cast<std::int32_t>(
        (std::uint32_t{p[0]} << 8) | (std::uint32_t{p[1]} << 16) |
        (std::uint32_t{p[2]} << 24));
    // Bytes 00 00 80 become 0x80000000, and the arithmetic shift turns that into -8388608, exactly
    // -1.0.
    return static_cast<float>(shifted >> 8) * (1.0f / 8388608.0f);
  }
};
struct Signed32 {
  static constexpr std::size_t kBytes = 4;
  static float Read(const std::uint8_t* p) {
    const auto value = static_cast<std::int32_t>(
        std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
        (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
    return static_cast<float>(value) * (1.0f / 2147483648.0f);
  }
};

// The average of the `Channels` channels of each frame (a run-time `channels`
// when Channels is 0).  A fixed count lets the compiler unroll and vectorise
// the common stereo case; the sums are formed in the same order either way.
template <class Sample, std::size_t Channels>
void MixDown(const std::uint8_t* source, std::size_t channels, std::size_t frames,
             float* out) {
  const std::size_t count = Channels != 0 ? Channels : channels;
  // For stereo the scale is 0.5, so full-scale samples of opposite sign cancel to 0 and equal ones
  // keep their level.
  const float scale = 1.0f / static_cast<float>(count);
  const std::size_t stride = count * Sample::kBytes;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const std::uint8_t* first = source + frame * stride;
    float sum = 0.0f;
    for (std::size_t channel = 0; channel < count; ++channel) {
      sum += Sample::Read(first + channel * Sample::kBytes);
    }
    out[frame] = sum * scale;
  }
}

template <class Sample>
void Decode(const std::uint8_t* source, std::size_t channels, std::size_t frames, float* out) {
  if (channels == 1) {
    for (std::size_t i = 0; i < frames; ++i) out[i] = Sample::Read(source + i * Sample::kBytes);
    return;
  }
  if (channels == 2) return MixDown<Sample, 2>(source, channels, frames, out);
  MixDown<Sample, 0>(source, channels, frames, out);
}

}  // namespace

bool IsDecodable(const os::PcmFormat& format) {
  switch (format.bitsPerSample) {
    case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  // Two channels of 24 bits need a blockAlign of 6. Padded frames, such as 24 bits in 4-byte
  // slots, are refused because Decode steps by kBytes per sample.
  return format.channels != 0 && format.blockAlign == format.channels * (format.bitsPerSample / 8);
}

void DecodeMono(const std::uint8_t* source, const os::PcmFormat& format, std::size_t frames,
                float* out) {
  switch (format.bitsPerSample) {
    case 8: return Decode<Unsigned8>(source, format.channels, frames, out);
    case 16: return Decode<Signed16>(source, format.channels, frames, out);
    case 24: return Decode<Signed24>(source, format.channels, frames, out);
    case 32: return Decode<Signed32>(source, format.channels, frames, out);
    default: return;  // refused by IsDecodable()
  }
}

void EncodeSigned16(const float* samples, std::size_t count, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    // Clamping before rounding keeps +1.0 (32768) inside int16_t as 32767, while -1.0 stays
    // -32768.
    const float scaled = std::clamp(samples[i] * 32768.0f, -32768.0f, 32767.0f);
    const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lrint(scaled)));
    out[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
  }
}
