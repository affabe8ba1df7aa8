// The format of integer PCM samples, as a WAVE file's "fmt " record or a
// decoder describes them: what reading the samples needs, and nothing else.
#pragma once

#include <cstdint>

namespace os {

struct PcmFormat {
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;      // frames per second
  std::uint16_t bitsPerSample = 0;   // of one channel's sample
  std::uint16_t blockAlign = 0;      // bytes per frame, as the record says

  friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

}  // namespace os
