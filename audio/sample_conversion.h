// The samples of a loaded sound made into the device's: 16-bit mono at the
// model's rate.  The channels of each frame are averaged, a resampler
// (os/sound/resampler.h) changes the rate, a shaper may change the samples,
// and each is rounded to 16 bits.
//
// The output has ResampledLength() of the source's frames from the start
// frame on, or the first frames of it up to a byte limit: the cut output is
// the same bytes as the start of the whole one.  Memory holds the source's
// samples as loaded, the output, and a block of each in floating point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/failure.h"
#include "audio/pcm_data.h"
#include "os/sound/resampler.h"

// Changes converted samples before they are rounded to 16 bits: `samples`
// are the output's frames from `firstFrame` on, of the `totalFrames` that
// it has.
using SampleShaper = std::function<void(std::span<float> samples, std::size_t firstFrame,
                                        std::size_t totalFrames)>;

struct SampleConversion {
  std::uint32_t sampleRate = 0;      // of the output, frames per second
  std::size_t byteLimit = SIZE_MAX;  // the most output bytes, rounded up to whole frames
  std::uint64_t startFrame = 0;      // the source frame that the output begins at
  SampleShaper shaper;               // unset: none
};

// The resampler that makes the mono mix of samples in `format` 16-bit mono
// at `outputRate`; fails as ConvertSamples() fails before it starts, with
// "変換が開始できません", so that a reading that converts nothing yet can
// refuse what the conversion would refuse.
[[nodiscard]] std::expected<std::unique_ptr<os::Resampler>, ConversionFailure> StartConversion(
    const os::PcmFormat& format, std::uint32_t outputRate, os::ResamplerFactory& resamplers,
    const std::u16string& subject);

// Converts `source` as `conversion` asks, through a resampler that
// `resamplers` creates.  Every failure is one "ERROR" box about `subject`:
// - "変換が開始できません": the samples cannot be read (not 8, 16, 24 or
//   32 bits, no channels, or frames of another size than the record says),
//   or the resampler refuses to start (a rate of 0);
// - "変換が実行できません": the output's length overflows a size, the
//   resampler fails, or it needs source frames that were not loaded
//   (SampleBounds) before the output is complete;
// - "メモリが不足しています": no memory for the output.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ConversionFailure> ConvertSamples(
    const PcmData& source, const SampleConversion& conversion,
    os::ResamplerFactory& resamplers, const std::u16string& subject);
