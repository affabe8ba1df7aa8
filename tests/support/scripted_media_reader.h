// A media reader for tests: each configuration call answers with a scripted
// status, the complete type is scripted, and reads follow a script (after
// its end: the repeated sample when one is set, else end of stream).
// ScriptedMediaReaderFactory hands out one prepared reader, or fails the
// open; it is passed where the real factory would be.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "os/sound/media_reader.h"

class ScriptedMediaType final : public os::MediaType {
 public:
  os::MediaStatus GetWaveFormat(std::vector<std::uint8_t>& out) const override {
    if (os::MediaFailed(recordStatus)) return recordStatus;
    out = record;
    return os::kMediaOk;
  }
  os::MediaStatus GetBlockAlignment(std::uint32_t& bytes) const override {
    return Answer(blockAlignment, bytes);
  }
  os::MediaStatus GetAverageBytesPerSecond(std::uint32_t& bytes) const override {
    return Answer(averageBytesPerSecond, bytes);
  }

  os::MediaStatus recordStatus = os::kMediaOk;
  std::vector<std::uint8_t> record;
  // Nothing: the value cannot be read.
  std::optional<std::uint32_t> blockAlignment;
  std::optional<std::uint32_t> averageBytesPerSecond;

 private:
  static os::MediaStatus Answer(const std::optional<std::uint32_t>& value,
                                      std::uint32_t& out) {
    if (!value) return -22;
    out = *value;
    return os::kMediaOk;
  }
};

struct ScriptedRead {
  os::MediaStatus status = os::kMediaOk;
  std::uint32_t flags = 0;
  std::optional<std::vector<std::uint8_t>> sample;
};

class ScriptedMediaReader final : public os::MediaReader {
 public:
  // The configuration calls, in the order the decoder makes them.
  enum class Call { DeselectAll, SelectFirstAudio, SetPcm, GetType };

  os::MediaStatus DeselectAllStreams() override { return Configure(Call::DeselectAll); }
  os::MediaStatus SelectFirstAudioStream() override {
    return Configure(Call::SelectFirstAudio);
  }
  os::MediaStatus SetCurrentTypeToPcm() override { return Configure(Call::SetPcm); }
  os::MediaStatus GetCurrentMediaType(
      std::unique_ptr<os::MediaType>& out) override {
    const os::MediaStatus status = Configure(Call::GetType);
    if (!os::MediaFailed(status)) out = std::move(type);
    return status;
  }

  os::MediaStatus ReadSample(
      std::uint32_t& flags, std::optional<std::span<const std::uint8_t>>& sample) override {
    ++readCount;
    sample.reset();
    if (reads.empty()) {
      flags = repeatedSample ? 0 : os::kReadEndOfStream;
      if (repeatedSample) sample = std::span<const std::uint8_t>(*repeatedSample);
      return os::kMediaOk;
    }
    current_ = std::move(reads.front());
    reads.pop_front();
    flags = current_.flags;
    if (current_.sample) sample = std::span<const std::uint8_t>(*current_.sample);
    return current_.status;
  }

  // Fails the configuration call with this index (0-based, in order of the
  // calls made) with the status.
  std::optional<std::pair<std::size_t, os::MediaStatus>> failure;
  std::unique_ptr<os::MediaType> type;
  std::deque<ScriptedRead> reads;
  std::optional<std::vector<std::uint8_t>> repeatedSample;

  std::vector<Call> calls;
  int readCount = 0;

 private:
  os::MediaStatus Configure(Call call) {
    const std::size_t index = calls.size();
    calls.push_back(call);
    if (failure && failure->first == index) return failure->second;
    return os::kMediaOk;
  }

  ScriptedRead current_;
};

class ScriptedMediaReaderFactory final : public os::MediaReaderFactory {
 public:
  ScriptedMediaReaderFactory() = default;
  ScriptedMediaReaderFactory(const ScriptedMediaReaderFactory&) = delete;
  ScriptedMediaReaderFactory& operator=(const ScriptedMediaReaderFactory&) = delete;

  os::MediaStatus Create(const std::filesystem::path& path,
                               std::unique_ptr<os::MediaReader>& out) override {
    openedPaths.push_back(path);
    return Hand(out);
  }
  os::MediaStatus Create(std::streambuf&, std::unique_ptr<os::MediaReader>& out) override {
    return Hand(out);
  }

  os::MediaStatus openStatus = os::kMediaOk;
  std::unique_ptr<os::MediaReader> reader;
  std::vector<std::filesystem::path> openedPaths;

 private:
  os::MediaStatus Hand(std::unique_ptr<os::MediaReader>& out) {
    if (os::MediaFailed(openStatus)) return openStatus;
    out = std::move(reader);
    return os::kMediaOk;
  }
};
