// A format conversion service for tests: passes every step on to the libsoxr
// service, records the steps in order, and makes the chosen one fail.  It is
// passed where the real one would be.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/sound/format_converter.h"
#include "os/sound/format_converter_soxr.h"

class ScriptedFormatConverter final : public os::FormatConverter {
 public:
  // The step that fails; "" for none.  One of "suggest", "open", "size",
  // "prepare", "convert".
  std::string failAt;
  // Steps in the order called: the five above, "unprepare" and "close".
  std::vector<std::string> calls;

  ScriptedFormatConverter() = default;
  ScriptedFormatConverter(const ScriptedFormatConverter&) = delete;
  ScriptedFormatConverter& operator=(const ScriptedFormatConverter&) = delete;

  bool SuggestFormat(const os::WaveFormat& source,
                     os::WaveFormat& destination) override {
    return Step("suggest") && real_.SuggestFormat(source, destination);
  }

  std::unique_ptr<os::ConversionStream> OpenStream(
      const os::WaveFormat& source, const os::WaveFormat& destination) override {
    if (!Step("open")) return nullptr;
    auto stream = real_.OpenStream(source, destination);
    if (!stream) return nullptr;
    return std::make_unique<Stream>(*this, std::move(stream));
  }

  std::uint64_t SourceFramesNeeded(const os::WaveFormat& source,
                                   const os::WaveFormat& destination,
                                   std::uint64_t destinationFrames) override {
    return real_.SourceFramesNeeded(source, destination, destinationFrames);
  }

 private:
  class Stream final : public os::ConversionStream {
   public:
    Stream(ScriptedFormatConverter& owner, std::unique_ptr<os::ConversionStream> real)
        : owner_(owner), real_(std::move(real)) {}
    ~Stream() override { owner_.calls.push_back("close"); }
    bool Size(std::size_t sourceBytes, std::size_t& destinationBytes) override {
      return owner_.Step("size") && real_->Size(sourceBytes, destinationBytes);
    }
    bool PrepareHeader(os::ConversionHeader& header) override {
      return owner_.Step("prepare") && real_->PrepareHeader(header);
    }
    bool Convert(os::ConversionHeader& header) override {
      return owner_.Step("convert") && real_->Convert(header);
    }
    void UnprepareHeader(os::ConversionHeader& header) override {
      owner_.calls.push_back("unprepare");
      real_->UnprepareHeader(header);
    }

   private:
    ScriptedFormatConverter& owner_;
    std::unique_ptr<os::ConversionStream> real_;
  };

  // Records the step; false when it is the one to fail.
  bool Step(const char* name) {
    calls.push_back(name);
    return failAt != name;
  }

  os::SoxrFormatConverter real_;
};
