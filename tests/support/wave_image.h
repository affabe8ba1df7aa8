// Reading back the RIFF/WAVE images and raw PCM that the MP3 route makes.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

inline std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
         std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

inline std::uint16_t ReadLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline std::string ReadTag(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset), 4);
}

// The parts of an image laid out as "RIFF" size "WAVE" "fmt " F record
// "data" D pcm; `valid` is false when the bytes are not laid out that way.
struct WaveImage {
  bool valid = false;
  std::uint32_t riffSize = 0;
  std::vector<std::uint8_t> formatRecord;
  std::uint32_t dataSize = 0;
  std::span<const std::uint8_t> pcm;

  std::uint16_t FormatTag() const { return ReadLe16(formatRecord, 0); }
  std::uint16_t Channels() const { return ReadLe16(formatRecord, 2); }
  std::uint32_t SampleRate() const { return ReadLe32(formatRecord, 4); }
  std::uint16_t BitsPerSample() const { return ReadLe16(formatRecord, 14); }
};

inline WaveImage ParseWaveImage(std::span<const std::uint8_t> bytes) {
  WaveImage image;
  if (bytes.size() < 20 || ReadTag(bytes, 0) != "RIFF" || ReadTag(bytes, 8) != "WAVE" ||
      ReadTag(bytes, 12) != "fmt ") {
    return image;
  }
  const std::uint32_t formatSize = ReadLe32(bytes, 16);
  const std::size_t dataTag = 20 + std::size_t{formatSize};
  if (formatSize < 16 || bytes.size() < dataTag + 8 || ReadTag(bytes, dataTag) != "data") {
    return image;
  }
  image.riffSize = ReadLe32(bytes, 4);
  image.formatRecord.assign(bytes.begin() + 20, bytes.begin() + dataTag);
  image.dataSize = ReadLe32(bytes, dataTag + 4);
  if (bytes.size() != dataTag + 8 + image.dataSize) return image;
  image.pcm = bytes.subspan(dataTag + 8);
  image.valid = true;
  return image;
}

// Channel `channel` of interleaved signed 16-bit little-endian PCM.
inline std::vector<double> ChannelOf(std::span<const std::uint8_t> pcm, int channels,
                                     int channel) {
  std::vector<double> values;
  const std::size_t frame = static_cast<std::size_t>(channels) * 2;
  for (std::size_t at = static_cast<std::size_t>(channel) * 2; at + 2 <= pcm.size();
       at += frame) {
    std::int16_t value;
    std::memcpy(&value, pcm.data() + at, 2);  // the tests run on little-endian machines
    values.push_back(value / 32768.0);
  }
  return values;
}
