#include "os/sound/resampler_soxr.h"

#include <soxr.h>

#include <utility>

namespace os {
namespace {

// How far soxr may take input past the frames that its output covers before
// that output is final: the reach of its filter and the blocks its stages
// work on, measured at under 7100 frames at every ratio the models meet
// (the most at 192 kHz into 32 kHz).  The bound leaves room many times
// over: reading too little fails a conversion, reading more only costs
// memory.
constexpr std::uint64_t kReachFrames = 2 * 16384;
constexpr std::uint32_t kReachDivisor = 4;

struct SoxrDeleter {
  void operator()(soxr* resampler) const { soxr_delete(resampler); }
};
using SoxrHandle = std::unique_ptr<soxr, SoxrDeleter>;

class SoxrResampler final : public Resampler {
 public:
  SoxrResampler(SoxrHandle resampler, unsigned channels)
      : resampler_(std::move(resampler)), channels_(channels) {}

  std::expected<ProcessedFrames, std::string> Process(std::span<const float> input,
                                                      std::span<float> output) override {
    // A null input is soxr's end of input: no input is an empty buffer.
    static constexpr float kNoInput = 0.0f;
    std::size_t used = 0;
    std::size_t made = 0;
    const soxr_error_t error =
        soxr_process(resampler_.get(), input.empty() ? &kNoInput : input.data(),
                     input.size() / channels_, &used, output.data(), output.size() / channels_,
                     &made);
    if (error != nullptr) return std::unexpected(std::string(error));
    return ProcessedFrames{.inputUsed = used, .outputMade = made};
  }

 private:
  const SoxrHandle resampler_;
  const unsigned channels_;
};

}  // namespace

std::expected<std::unique_ptr<Resampler>, std::string> SoxrResamplerFactory::Create(
    const ResamplerSpec& spec) {
  // soxr takes 0 channels as "to be set later".
  if (spec.channels == 0) return std::unexpected("no channels");
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  SoxrHandle resampler(soxr_create(spec.inputRate, spec.outputRate, spec.channels, &error, &io,
                                   &quality, &runtime));
  if (error != nullptr) return std::unexpected(std::string(error));
  if (!resampler) return std::unexpected("soxr_create gave no resampler");
  return std::make_unique<SoxrResampler>(std::move(resampler), spec.channels);
}

std::uint64_t SoxrResamplerFactory::InputFramesNeeded(const ResamplerSpec& spec,
                                                      std::uint64_t outputFrames) {
  if (spec.inputRate == spec.outputRate || spec.outputRate == 0) return outputFrames;
  const std::uint64_t covered =
      (outputFrames * spec.inputRate + spec.outputRate - 1) / spec.outputRate;
  return covered + kReachFrames + spec.inputRate / kReachDivisor;
}

}  // namespace os
