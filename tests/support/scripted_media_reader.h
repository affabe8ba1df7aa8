// A media reader for tests: opening the audio stream answers with a scripted
// layout or error, and reads follow a script (after its end: the repeated
// frames when they are set, else the end of the stream).
// ScriptedMediaReaderFactory hands out one prepared reader, or fails the
// open; it is passed where the real factory would be.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "os/sound/media_reader.h"

// A read that fails with `error`.
struct ReadFailure {
  os::MediaError error;
};

// One read of the script: frames (possibly none), the end, a change of the
// layout, or a failure.
using ScriptedRead =
    std::variant<std::vector<std::uint8_t>, os::EndOfStream, os::LayoutChange, ReadFailure>;

class ScriptedMediaReader final : public os::MediaReader {
 public:
  std::expected<os::PcmLayout, os::MediaError> OpenFirstAudioStream() override {
    ++openCount;
    return opened;
  }

  std::expected<os::MediaRead, os::MediaError> Read() override {
    ++readCount;
    if (reads.empty()) {
      if (repeatedFrames) return os::DecodedFrames(*repeatedFrames);
      return os::EndOfStream{};
    }
    current_ = std::move(reads.front());
    reads.pop_front();
    if (const auto* frames = std::get_if<std::vector<std::uint8_t>>(&current_)) {
      return os::DecodedFrames(*frames);
    }
    if (const auto* failure = std::get_if<ReadFailure>(&current_)) {
      return std::unexpected(failure->error);
    }
    if (std::holds_alternative<os::LayoutChange>(current_)) return os::LayoutChange{};
    return os::EndOfStream{};
  }

  std::expected<os::PcmLayout, os::MediaError> opened =
      os::PcmLayout{.sampleRate = 44100, .channels = 2};
  std::deque<ScriptedRead> reads;
  std::optional<std::vector<std::uint8_t>> repeatedFrames;

  int openCount = 0;
  int readCount = 0;

 private:
  ScriptedRead current_;
};

class ScriptedMediaReaderFactory final : public os::MediaReaderFactory {
 public:
  ScriptedMediaReaderFactory() = default;
  ScriptedMediaReaderFactory(const ScriptedMediaReaderFactory&) = delete;
  ScriptedMediaReaderFactory& operator=(const ScriptedMediaReaderFactory&) = delete;

  os::MediaReaderOpening Open(const std::filesystem::path& path) override {
    openedPaths.push_back(path);
    return Hand();
  }
  os::MediaReaderOpening Open(std::streambuf&) override { return Hand(); }

  std::optional<os::MediaError> openError;
  std::unique_ptr<os::MediaReader> reader;
  std::vector<std::filesystem::path> openedPaths;

 private:
  os::MediaReaderOpening Hand() {
    if (openError) return std::unexpected(*openError);
    return std::move(reader);
  }
};
