// The shipped format conversion service, on libsoxr.
//
// It converts integer PCM of 8, 16, 24 or 32 bits and any channel count into
// 8- or 16-bit PCM with one channel (the average of all source channels) or
// the source's channel count, at any rate: libsoxr's high-quality resampler,
// fed and drained a block at a time, so its memory does not grow with the
// length of the sound.  Equal rates skip the resampler.  The destination has
// round(frames * destination rate / source rate) frames, halves rounded up;
// the last of them see silence after the end of the source.
#pragma once

#include "os/sound/format_converter.h"

namespace os {

class SoxrFormatConverter final : public FormatConverter {
 public:
  [[nodiscard]] bool SuggestFormat(const WaveFormat& source,
                                   WaveFormat& destination) override;
  [[nodiscard]] std::unique_ptr<ConversionStream> OpenStream(
      const WaveFormat& source, const WaveFormat& destination) override;
  [[nodiscard]] std::uint64_t SourceFramesNeeded(
      const WaveFormat& source, const WaveFormat& destination,
      std::uint64_t destinationFrames) override;
};

}  // namespace os
