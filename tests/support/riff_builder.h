// Builds RIFF/WAVE images byte by byte, chunk by chunk, for tests: any
// order, any declared size, any format record.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "os/sound/pcm_format.h"

namespace riff {

inline std::string Le16(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

inline std::string Le32(std::uint32_t value) {
  return Le16(static_cast<std::uint16_t>(value & 0xFFFF)) +
         Le16(static_cast<std::uint16_t>(value >> 16));
}

// A chunk's id and size, without its body.
inline std::string ChunkHeader(std::string_view id, std::uint32_t declaredSize) {
  return std::string(id) + Le32(declaredSize);
}

// A whole chunk: header, body and the pad byte that an odd size takes.
inline std::string Chunk(std::string_view id, std::string_view body) {
  std::string chunk = ChunkHeader(id, static_cast<std::uint32_t>(body.size())) + std::string(body);
  if (body.size() % 2 == 1) chunk += '\0';
  return chunk;
}

// "RIFF", a size, "WAVE", then the chunks as given.
inline std::string RiffWave(std::string_view chunks) {
  return "RIFF" + Le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + std::string(chunks);
}

// A "fmt " record as a file holds it, field for field.
struct Format {
  std::uint16_t formatTag = 0;
  std::uint16_t channels = 0;
  std::uint32_t samplesPerSec = 0;
  std::uint32_t avgBytesPerSec = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t extraSize = 0;
};

// A consistent PCM format record.
inline Format Pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  const auto blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
  return {.formatTag = 1, .channels = channels, .samplesPerSec = rate,
          .avgBytesPerSec = rate * blockAlign, .blockAlign = blockAlign,
          .bitsPerSample = bits, .extraSize = 0};
}

// A "fmt " body of 18, 16 or 14 bytes (the shorter ones leave out the last
// fields of the record).
inline std::string FormatBody(const Format& f, std::size_t size = 16) {
  std::string body = Le16(f.formatTag) + Le16(f.channels) + Le32(f.samplesPerSec) +
                     Le32(f.avgBytesPerSec) + Le16(f.blockAlign) + Le16(f.bitsPerSample) +
                     Le16(f.extraSize);
  body.resize(size);
  return body;
}

inline std::string FmtChunk(const Format& f, std::size_t size = 16) {
  return Chunk("fmt ", FormatBody(f, size));
}

// The format of the samples that a loader reads from `f`.
inline os::PcmFormat PcmOf(const Format& f) {
  return {.channels = f.channels,
          .sampleRate = f.samplesPerSec,
          .bitsPerSample = f.bitsPerSample,
          .blockAlign = f.blockAlign};
}

// Signed 16-bit little-endian samples.
inline std::string Pcm16(const std::vector<std::int16_t>& samples) {
  std::string bytes;
  bytes.reserve(samples.size() * 2);
  for (std::int16_t s : samples) bytes += Le16(static_cast<std::uint16_t>(s));
  return bytes;
}

// `frames` frames of a sine of `frequency` Hz at `amplitude` (1.0 is full
// scale), the same in every channel, as 16-bit samples.
inline std::vector<std::int16_t> Sine16(double frequency, double rate, std::size_t frames,
                                        double amplitude, int channels = 1) {
  std::vector<std::int16_t> samples;
  samples.reserve(frames * channels);
  for (std::size_t i = 0; i < frames; ++i) {
    const double value = amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate);
    for (int c = 0; c < channels; ++c) {
      samples.push_back(static_cast<std::int16_t>(std::lround(value * 32767)));
    }
  }
  return samples;
}

// A complete 16-bit file image holding `samples` in `format`.
inline std::string Wave16(const Format& format,
                          const std::vector<std::int16_t>& samples) {
  return RiffWave(FmtChunk(format) + Chunk("data", Pcm16(samples)));
}

}  // namespace riff
