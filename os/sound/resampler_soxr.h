// The shipped resampler: libsoxr, one single-threaded soxr_t per stream.
#pragma once

#include "os/sound/resampler.h"

namespace os {

class SoxrResamplerFactory final : public ResamplerFactory {
 public:
  [[nodiscard]] std::expected<std::unique_ptr<Resampler>, std::string> Create(
      const ResamplerSpec& spec) override;
  [[nodiscard]] std::uint64_t InputFramesNeeded(const ResamplerSpec& spec,
                                                std::uint64_t outputFrames) override;
};

}  // namespace os
