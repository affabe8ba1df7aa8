// The real FFmpeg media reader through the MP3 route's decoding
// (DecodeAudio) on arbitrary file contents.
//
// The reader opens files by path, so each input is written to a file in a
// private folder first.  How FFmpeg copes with a damaged file is FFmpeg's
// business; this target checks the glue: no crash, no leak, no hang, audio
// that ends at a whole frame and held bytes that are exactly the asked part
// of it.  The reader is wrapped so that one input never yields more than
// kMostDecodedBytes of PCM (a few bytes of some formats decode into an hour
// of sound, which would only measure FFmpeg's speed); the cut shows as a
// failed decoding, a path the decoding has to handle anyway.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

#include "decoder/audio_decoding.h"
#include "fuzz/fuzz_support.h"
#include "os/sound/media_reader_ffmpeg.h"

namespace {

constexpr std::uint64_t kMostDecodedBytes = 32u << 20;

// Passes every call to the real reader and fails the decoding once the
// reader has handed over more than kMostDecodedBytes.
class BoundedReader final : public os::MediaReader {
 public:
  explicit BoundedReader(os::MediaReader& reader) : reader_(reader) {}

  std::expected<os::PcmLayout, os::MediaError> OpenFirstAudioStream() override {
    return reader_.OpenFirstAudioStream();
  }
  std::expected<os::DecodeEnding, os::MediaError> Decode(os::FrameSink& sink) override {
    BoundedSink bounded(sink);
    const std::expected<os::DecodeEnding, os::MediaError> decoded = reader_.Decode(bounded);
    if (bounded.Exceeded()) return std::unexpected(-E2BIG);
    return decoded;
  }

 private:
  // Hands on what the reader gives until it is too much.
  class BoundedSink final : public os::FrameSink {
   public:
    explicit BoundedSink(os::FrameSink& sink) : sink_(sink) {}
    os::SinkAnswer Frames(os::DecodedFrames frames, double seconds) override {
      delivered_ += frames.size();
      if (Exceeded()) return os::SinkAnswer::kStop;
      return sink_.Frames(frames, seconds);
    }
    os::SinkAnswer LayoutChanged(const os::PcmLayout& layout, double seconds) override {
      return sink_.LayoutChanged(layout, seconds);
    }
    bool Exceeded() const { return delivered_ > kMostDecodedBytes; }

   private:
    os::FrameSink& sink_;
    std::uint64_t delivered_ = 0;
  };

  os::MediaReader& reader_;
};

// Frames 64 to 4096: a late start and an end that long inputs pass.
HeldRange SomeFrames(const os::PcmLayout& layout) {
  return {.from = 64 * std::uint64_t{layout.FrameBytes()},
          .to = 4096 * std::uint64_t{layout.FrameBytes()}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFolder folder;
  const std::filesystem::path input = folder.path() / "input.mp3";
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(file.good(), "the input file cannot be written");
  }

  const os::MediaReaderOpening opening = os::OpenFfmpegMediaReader(input);
  if (!opening) return 0;
  FUZZ_CHECK(*opening != nullptr, "an open succeeded without a reader");
  BoundedReader bounded(**opening);
  const std::expected<DecodedAudio, os::MediaError> decoded =
      DecodeAudio(bounded, SomeFrames, progress::Reporter{.traceLine = {}});
  if (!decoded) {
    FUZZ_CHECK(decoded.error() < 0, "a failure without an error code");
    return 0;
  }

  const os::PcmLayout& layout = decoded->layout;
  FUZZ_CHECK(layout.sampleRate > 0 && layout.channels > 0, "a layout without frames");
  FUZZ_CHECK(decoded->bytes % layout.FrameBytes() == 0, "the audio does not end at a whole frame");
  const HeldRange range = SomeFrames(layout);
  const std::uint64_t heldFrom = std::min(range.from, decoded->bytes);
  FUZZ_CHECK(decoded->heldFrom == heldFrom, "the held bytes start elsewhere");
  FUZZ_CHECK(decoded->held.size() == std::min(range.to, decoded->bytes) - heldFrom,
             "more or fewer bytes held than asked");
  return 0;
}
