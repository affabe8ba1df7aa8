// The complete type of interleaved signed 16-bit PCM, with its format record:
// a plain WAVEFORMATEX (format tag 1, 18 bytes) for one or two channels, and
// the 40-byte extensible record (format tag 0xFFFE, PCM sub-format) for more.
#pragma once

#include <cstdint>
#include <vector>

#include "os/sound/media_reader.h"

namespace os {

class PcmMediaType final : public MediaType {
 public:
  // channelMask: the speaker positions of the channels, in the WAVE channel
  // mask's bits; only the extensible record carries it (0: not known).
  PcmMediaType(std::uint32_t sampleRate, std::uint16_t channels, std::uint32_t channelMask = 0);

  MediaStatus GetWaveFormat(std::vector<std::uint8_t>& record) const override;
  MediaStatus GetBlockAlignment(std::uint32_t& bytes) const override;
  MediaStatus GetAverageBytesPerSecond(std::uint32_t& bytes) const override;

  std::uint32_t SampleRate() const { return sampleRate_; }
  std::uint16_t Channels() const { return channels_; }

 private:
  std::uint32_t BlockAlignment() const;
  std::uint32_t AverageBytesPerSecond() const;

  std::uint32_t sampleRate_;
  std::uint16_t channels_;
  std::uint32_t channelMask_;
};

}  // namespace os
