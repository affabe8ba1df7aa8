// A media reader for tests: opening the audio stream answers with a scripted
// layout or error, and the decoding hands the sink what a script says (after
// its end: the repeated frames when they are set, else the end of the
// stream), until the sink stops it.
// ScriptedMediaReaderFactory hands out one prepared reader, or fails the
// open; it is passed where the real factory would be.
#pragma once

#include <cerrno>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "os/sound/media_reader.h"

// The decoding fails with `error` there.
struct ReadFailure {
  os::MediaError error;
};

// The stream ends there.
struct EndOfStream {};

// The frames after it come in `to`.
struct LayoutChange {
  os::PcmLayout to{.sampleRate = 22050, .channels = 1};
};

// One step of the script: frames, the end, a change of the layout, or a
// failure.
using ScriptedRead =
    std::variant<std::vector<std::uint8_t>, EndOfStream, LayoutChange, ReadFailure>;

using ScriptedEnding = std::expected<os::DecodeEnding, os::MediaError>;

// Hands `read`, of a packet at `seconds`, to `sink`: how the decoding ends
// there, or nothing when it goes on.
inline std::optional<ScriptedEnding> HandScriptedRead(const ScriptedRead& read, double seconds,
                                                      os::FrameSink& sink) {
  os::SinkAnswer answer = os::SinkAnswer::kGoOn;
  if (const auto* frames = std::get_if<std::vector<std::uint8_t>>(&read)) {
    answer = sink.Frames(*frames, seconds);
  } else if (const auto* change = std::get_if<LayoutChange>(&read)) {
    answer = sink.LayoutChanged(change->to, seconds);
  } else if (const auto* failure = std::get_if<ReadFailure>(&read)) {
    return std::unexpected(failure->error);
  } else {
    return os::DecodeEnding::kEndOfStream;
  }
  if (answer == os::SinkAnswer::kStop) return os::DecodeEnding::kStoppedBySink;
  return std::nullopt;
}

class ScriptedMediaReader final : public os::MediaReader {
 public:
  std::expected<os::PcmLayout, os::MediaError> OpenFirstAudioStream() override {
    ++openCount;
    return opened;
  }

  ScriptedEnding Decode(os::FrameSink& sink) override {
    if (!opened || decodeCount++ > 0) return std::unexpected(-EINVAL);
    // Without times: the reader cannot tell them.
    constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();
    for (;;) {
      ++readCount;
      if (reads.empty()) {
        if (!repeatedFrames) return os::DecodeEnding::kEndOfStream;
        if (sink.Frames(*repeatedFrames, kNoTime) == os::SinkAnswer::kStop) {
          return os::DecodeEnding::kStoppedBySink;
        }
        continue;
      }
      const ScriptedRead read = std::move(reads.front());
      reads.pop_front();
      if (const std::optional<ScriptedEnding> ending = HandScriptedRead(read, kNoTime, sink)) {
        return *ending;
      }
    }
  }

  std::expected<os::PcmLayout, os::MediaError> opened =
      os::PcmLayout{.sampleRate = 44100, .channels = 2};
  std::deque<ScriptedRead> reads;
  std::optional<std::vector<std::uint8_t>> repeatedFrames;

  int openCount = 0;
  int decodeCount = 0;
  // The steps of the script reached, the one that ended the decoding too.
  int readCount = 0;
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
