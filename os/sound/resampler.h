// Resampling in libsoxr's terms: a stream that takes sound at one rate and
// gives it at another.
//
// Conventions, soxr's own:
// - A length is a number of frames (soxr's "samples per channel"); a frame
//   holds one sample of each channel.
// - Samples are 32-bit floats, channels interleaved, full scale at -1.0 and
//   +1.0, in and out: soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I).
// - The quality is soxr's high-quality recipe, soxr_quality_spec(SOXR_HQ, 0):
//   20-bit precision, linear phase.  Equal rates pass samples unchanged.
// - The caller owns every buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace os {

// What soxr_create takes.
struct ResamplerSpec {
  std::uint32_t inputRate = 0;   // frames per second
  std::uint32_t outputRate = 0;  // frames per second
  unsigned channels = 1;
};

// What one soxr_process call did: its idone and odone, in frames.
struct ProcessedFrames {
  std::size_t inputUsed = 0;
  std::size_t outputMade = 0;
};

// One resampling stream (a soxr_t).
class Resampler {
 public:
  virtual ~Resampler() = default;

  // One soxr_process call: takes frames from the start of `input`, no more
  // than the room in `output` calls for, and writes the frames that are
  // ready to the start of `output`.  The frames not taken are the caller's
  // to give again.  The end of the input is never announced: a caller that
  // wants the last frames gives silence after the input (see
  // ResampledLength).  Fails with soxr's reason.
  [[nodiscard]] virtual std::expected<ProcessedFrames, std::string> Process(
      std::span<const float> input, std::span<float> output) = 0;
};

class ResamplerFactory {
 public:
  virtual ~ResamplerFactory() = default;

  // soxr_create: a fresh stream for `spec`.  Fails with soxr's reason (a
  // rate of 0, for one).
  [[nodiscard]] virtual std::expected<std::unique_ptr<Resampler>, std::string> Create(
      const ResamplerSpec& spec) = 0;
  // The most input frames that a stream for `spec` takes before its first
  // `outputFrames` frames are final, the reach of its filter included.
  [[nodiscard]] virtual std::uint64_t InputFramesNeeded(const ResamplerSpec& spec,
                                                        std::uint64_t outputFrames) = 0;
};

// The output frames that `inputFrames` frames make: round(inputFrames x
// outputRate / inputRate), halves up.  That is the length soxr aims at when
// its input ends; its own floating-point sum can fall a frame short at an
// exact half, so callers count to this length and feed silence rather than
// end the input.  Nothing when the input rate is 0 or the length does not
// fit in 64 bits.
[[nodiscard]] std::optional<std::uint64_t> ResampledLength(const ResamplerSpec& spec,
                                                           std::uint64_t inputFrames);

}  // namespace os
