// A resampler library for tests: passes every call on to the libsoxr one,
// records the calls in order, and makes the chosen one fail with a reason
// of its own.  It is passed where the real one would be.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/sound/resampler.h"
#include "os/sound/resampler_soxr.h"

class ScriptedResamplerFactory final : public os::ResamplerFactory {
 public:
  // The call that fails; "" for none.  "create" or "process" (the first).
  std::string failAt;
  // Calls in the order made: "create", "process" (once for a run of them),
  // "delete".
  std::vector<std::string> calls;

  ScriptedResamplerFactory() = default;
  ScriptedResamplerFactory(const ScriptedResamplerFactory&) = delete;
  ScriptedResamplerFactory& operator=(const ScriptedResamplerFactory&) = delete;

  std::expected<std::unique_ptr<os::Resampler>, std::string> Create(
      const os::ResamplerSpec& spec) override {
    if (!Call("create")) return std::unexpected("scripted failure");
    std::expected<std::unique_ptr<os::Resampler>, std::string> real = real_.Create(spec);
    if (!real) return std::unexpected(real.error());
    return std::make_unique<Stream>(*this, std::move(*real));
  }

  std::uint64_t InputFramesNeeded(const os::ResamplerSpec& spec,
                                  std::uint64_t outputFrames) override {
    return real_.InputFramesNeeded(spec, outputFrames);
  }

 private:
  class Stream final : public os::Resampler {
   public:
    Stream(ScriptedResamplerFactory& owner, std::unique_ptr<os::Resampler> real)
        : owner_(owner), real_(std::move(real)) {}
    ~Stream() override { owner_.calls.push_back("delete"); }

    std::expected<os::ProcessedFrames, std::string> Process(std::span<const float> input,
                                                            std::span<float> output) override {
      if (owner_.calls.back() != "process" && !owner_.Call("process")) {
        return std::unexpected("scripted failure");
      }
      return real_->Process(input, output);
    }

   private:
    ScriptedResamplerFactory& owner_;
    std::unique_ptr<os::Resampler> real_;
  };

  // Records the call; false when it is the one to fail.
  bool Call(const char* name) {
    calls.push_back(name);
    return failAt != name;
  }

  os::SoxrResamplerFactory real_;
};
