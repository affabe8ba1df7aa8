/*
 * Computes the rounded output length of a resampling and refuses lengths that cannot be computed
 * in 64 bits.
 */
#include "os/sound/resampler.h"

#include <limits>

namespace os {

std::optional<std::uint64_t> ResampledLength(const ResamplerSpec& spec,
                                             std::uint64_t inputFrames) {
  const std::uint64_t inputRate = spec.inputRate;
  const std::uint64_t outputRate = spec.outputRate;
  if (inputRate == 0) return std::nullopt;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // Keeps inputFrames × outputRate + inputRate/2 from wrapping. For example, 1000 frames at 44100
  // into 48000 give (48000000 + 22050) / 44100 = 1088.
  if (outputRate != 0 && inputFrames > (kMax - inputRate) / outputRate) return std::nullopt;
  return (inputFrames * outputRate + inputRate / 2) / inputRate;
}

}  // namespace os
