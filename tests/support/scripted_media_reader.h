// A media reader for tests: each configuration call answers with a scripted
// status, the complete type is scripted, and reads follow a script (after
// its end: the repeated sample when one is set, else end of stream).
// ScriptedMediaReaderFactory installs itself for its lifetime and hands out
// one prepared reader, or fails the open.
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

#include "platform/media_reader.h"

class ScriptedMediaType final : public platform::MediaType {
 public:
  platform::MediaStatus GetWaveFormat(std::vector<std::uint8_t>& out) const override {
    if (platform::MediaFailed(recordStatus)) return recordStatus;
    out = record;
    return platform::kMediaOk;
  }
  platform::MediaStatus GetBlockAlignment(std::uint32_t& bytes) const override {
    return Answer(blockAlignment, bytes);
  }
  platform::MediaStatus GetAverageBytesPerSecond(std::uint32_t& bytes) const override {
    return Answer(averageBytesPerSecond, bytes);
  }

  platform::MediaStatus recordStatus = platform::kMediaOk;
  std::vector<std::uint8_t> record;
  // Nothing: the value cannot be read.
  std::optional<std::uint32_t> blockAlignment;
  std::optional<std::uint32_t> averageBytesPerSecond;

 private:
  static platform::MediaStatus Answer(const std::optional<std::uint32_t>& value,
                                      std::uint32_t& out) {
    if (!value) return -22;
    out = *value;
    return platform::kMediaOk;
  }
};

struct ScriptedRead {
  platform::MediaStatus status = platform::kMediaOk;
  std::uint32_t flags = 0;
  std::optional<std::vector<std::uint8_t>> sample;
};

class ScriptedMediaReader final : public platform::MediaReader {
 public:
  // The configuration calls, in the order the decoder makes them.
  enum class Call { DeselectAll, SelectFirstAudio, SetPcm, GetType };

  platform::MediaStatus DeselectAllStreams() override { return Configure(Call::DeselectAll); }
  platform::MediaStatus SelectFirstAudioStream() override {
    return Configure(Call::SelectFirstAudio);
  }
  platform::MediaStatus SetCurrentTypeToPcm() override { return Configure(Call::SetPcm); }
  platform::MediaStatus GetCurrentMediaType(
      std::unique_ptr<platform::MediaType>& out) override {
    const platform::MediaStatus status = Configure(Call::GetType);
    if (!platform::MediaFailed(status)) out = std::move(type);
    return status;
  }

  platform::MediaStatus ReadSample(
      std::uint32_t& flags, std::optional<std::span<const std::uint8_t>>& sample) override {
    ++readCount;
    sample.reset();
    if (reads.empty()) {
      flags = repeatedSample ? 0 : platform::kReadEndOfStream;
      if (repeatedSample) sample = std::span<const std::uint8_t>(*repeatedSample);
      return platform::kMediaOk;
    }
    current_ = std::move(reads.front());
    reads.pop_front();
    flags = current_.flags;
    if (current_.sample) sample = std::span<const std::uint8_t>(*current_.sample);
    return current_.status;
  }

  // Fails the configuration call with this index (0-based, in order of the
  // calls made) with the status.
  std::optional<std::pair<std::size_t, platform::MediaStatus>> failure;
  std::unique_ptr<platform::MediaType> type;
  std::deque<ScriptedRead> reads;
  std::optional<std::vector<std::uint8_t>> repeatedSample;

  std::vector<Call> calls;
  int readCount = 0;

 private:
  platform::MediaStatus Configure(Call call) {
    const std::size_t index = calls.size();
    calls.push_back(call);
    if (failure && failure->first == index) return failure->second;
    return platform::kMediaOk;
  }

  ScriptedRead current_;
};

class ScriptedMediaReaderFactory final : public platform::MediaReaderFactory {
 public:
  ScriptedMediaReaderFactory() { platform::InstallMediaReaderFactory(this); }
  ~ScriptedMediaReaderFactory() override { platform::InstallMediaReaderFactory(nullptr); }
  ScriptedMediaReaderFactory(const ScriptedMediaReaderFactory&) = delete;
  ScriptedMediaReaderFactory& operator=(const ScriptedMediaReaderFactory&) = delete;

  platform::MediaStatus Create(const std::u16string& path,
                               std::unique_ptr<platform::MediaReader>& out) override {
    openedPaths.push_back(path);
    if (platform::MediaFailed(openStatus)) return openStatus;
    out = std::move(reader);
    return platform::kMediaOk;
  }

  platform::MediaStatus openStatus = platform::kMediaOk;
  std::unique_ptr<platform::MediaReader> reader;
  std::vector<std::u16string> openedPaths;
};
