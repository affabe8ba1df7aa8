// Reading back the channels of decoded or converted PCM.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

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
