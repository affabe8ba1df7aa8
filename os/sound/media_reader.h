// The media reader: opens a sound file, decodes its first audio stream and
// hands the PCM to a sink as the decoder gives it, in FFmpeg's own shape:
// packets are read and sent to the decoder, and whatever it gives for them
// is handed on before the next packet is read.
//
// Conventions:
// - A failure is a MediaError: a negative error code that names its cause
//   (the FFmpeg reader gives FFmpeg's, AVERROR(...)).
// - The PCM is interleaved signed 16-bit little-endian, at the stream's own
//   sample rate and channel count: the integer PCM that the conversion
//   takes.  A frame holds one value per channel; sizes are in bytes.
// - The reader owns the bytes that it hands to a sink: they are valid during
//   the call only.
// - Times are in seconds of the stream, as its packets are stamped; NaN when
//   the reader cannot tell.
// - Only local files, or streams that the program hands over, are opened; a
//   path is taken literally, never as a URL.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <streambuf>
#include <string>

namespace os {

using MediaError = std::int32_t;

// The shape of the PCM that a reader delivers.
struct PcmLayout {
  std::uint32_t sampleRate = 0;  // frames per second
  std::uint16_t channels = 0;

  std::uint32_t FrameBytes() const { return std::uint32_t{channels} * 2; }
  friend bool operator==(const PcmLayout&, const PcmLayout&) = default;
};

// The PCM that the decoder gave in one go (one AVFrame of FFmpeg's): whole
// frames, never none.
using DecodedFrames = std::span<const std::uint8_t>;

// What a sink answers each time it is handed something.
enum class SinkAnswer { kGoOn, kStop };

// Where a reader hands what it decodes, in the stream's order, on the thread
// that decodes.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Frames in the layout of the last change (at first the layout that the
  // opening gave), from the packet stamped `seconds`.
  virtual SinkAnswer Frames(DecodedFrames frames, double seconds) = 0;
  // The rate or the channel count changed mid-stream: the frames from the
  // packet stamped `seconds` on come in `layout`.
  virtual SinkAnswer LayoutChanged(const PcmLayout& layout, double seconds) = 0;
};

// How a decoding that did not fail ended.
enum class DecodeEnding { kEndOfStream, kStoppedBySink };

class MediaReader {
 public:
  virtual ~MediaReader() = default;

  // Selects the first audio stream and readies its decoding, once, before
  // Decode: the layout of the first frames.  Fails when there is no audio
  // stream or it cannot be decoded.
  [[nodiscard]] virtual std::expected<PcmLayout, MediaError> OpenFirstAudioStream() = 0;

  // Decodes the opened stream and hands its frames, and any change of their
  // layout, to `sink` until the stream ends or the sink answers kStop.  Once
  // per reader: it does not go on where a stop left it.  A failure means the
  // decoding could not go on; what the sink was handed before it stands.  An
  // exception of the sink's leaves Decode as it came.
  [[nodiscard]] virtual std::expected<DecodeEnding, MediaError> Decode(FrameSink& sink) = 0;

  // The part of the input read so far, from 0 to 1, to show progress;
  // negative when the reader cannot tell.
  [[nodiscard]] virtual double ReadFraction() const { return -1.0; }

  // Decoding in pieces: a reader that can tell where in the stream its frames
  // come from, so that other readers of the same input, each opened at a time
  // of its own, can decode the stream's parts at once.
  //
  // After OpenFirstAudioStream: the stream's length (an estimate) when other
  // readers of the same input, opened with OpenFirstAudioStreamAt, hand over
  // the frames of the same packets; nothing when it cannot be cut so.
  [[nodiscard]] virtual std::optional<double> PieceableSeconds() const { return std::nullopt; }

  // OpenFirstAudioStream for a reader that starts at the stream's first
  // packet stamped `seconds` or later: the packets before it are passed over
  // without decoding.  Its first frames differ from those that a reader from
  // the start hands over for the same packets until its decoder has warmed
  // up.
  [[nodiscard]] virtual std::expected<PcmLayout, MediaError> OpenFirstAudioStreamAt(
      double seconds);
};

using MediaReaderOpening = std::expected<std::unique_ptr<MediaReader>, MediaError>;

// Opens readers: FFmpeg's in the programs, scripted ones in tests.
class MediaReaderFactory {
 public:
  virtual ~MediaReaderFactory() = default;
  // Opens the file at `path`.  Fails when the file cannot be read or is of no
  // kind the reader knows.
  [[nodiscard]] virtual MediaReaderOpening Open(const std::filesystem::path& path) = 0;
  // Opens what `input` delivers, read forward only (a pipe, standard input),
  // as a file is opened.  `input` must outlive the reader.
  [[nodiscard]] virtual MediaReaderOpening Open(std::streambuf& input) = 0;
  // What an error of its readers means, in the library's own words.
  [[nodiscard]] virtual std::string ErrorText(MediaError error) const;
};

}  // namespace os
