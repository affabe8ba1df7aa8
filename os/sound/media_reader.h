// The media reader: opens a sound file, decodes its first audio stream and
// delivers it as PCM frames, one decoded run at a time.
//
// Conventions:
// - A failure is a MediaError: a negative error code that names its cause
//   (the FFmpeg reader gives FFmpeg's, AVERROR(...)).
// - The PCM is interleaved signed 16-bit little-endian, at the stream's own
//   sample rate and channel count: the integer PCM that the conversion
//   takes.  A frame holds one value per channel; sizes are in bytes.
// - The reader owns the bytes of the frames it delivers: they stay valid
//   until the next read or the reader's end.
// - Only local files, or streams that the program hands over, are opened; a
//   path is taken literally, never as a URL.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <streambuf>
#include <string>
#include <variant>

namespace os {

using MediaError = std::int32_t;

// The shape of the PCM that a reader delivers.
struct PcmLayout {
  std::uint32_t sampleRate = 0;  // frames per second
  std::uint16_t channels = 0;

  std::uint32_t FrameBytes() const { return std::uint32_t{channels} * 2; }
  friend bool operator==(const PcmLayout&, const PcmLayout&) = default;
};

// What one read gives: the next decoded frames (none when the decoder had
// none to give this time), the end of the stream, or a change of the rate or
// the channel count, after which the frames come in another layout.
using DecodedFrames = std::span<const std::uint8_t>;
struct EndOfStream {};
struct LayoutChange {};
using MediaRead = std::variant<DecodedFrames, EndOfStream, LayoutChange>;

class MediaReader {
 public:
  virtual ~MediaReader() = default;

  // Selects the first audio stream and readies its decoding, once, before
  // the first read: the layout of the frames that the reads deliver.  Fails
  // when there is no audio stream or it cannot be decoded.
  [[nodiscard]] virtual std::expected<PcmLayout, MediaError> OpenFirstAudioStream() = 0;

  // Reads on in the stream.  A failure means decoding cannot go on.
  [[nodiscard]] virtual std::expected<MediaRead, MediaError> Read() = 0;

  // The part of the input read so far, from 0 to 1, to show progress;
  // negative when the reader cannot tell.
  [[nodiscard]] virtual double ReadFraction() const { return -1.0; }

  // Decoding in pieces: a reader that can tell where in the stream its frames
  // come from, so that other readers of the same input, each opened at a time
  // of its own, can decode the stream's parts at once.  Times are in seconds
  // of the stream, as its packets are stamped.
  //
  // After OpenFirstAudioStream: the stream's length (an estimate) when other
  // readers of the same input, opened with OpenFirstAudioStreamAt, deliver
  // the frames of the same packets; nothing when it cannot be cut so.
  [[nodiscard]] virtual std::optional<double> PieceableSeconds() const { return std::nullopt; }

  // OpenFirstAudioStream for a reader that starts at the stream's first
  // packet stamped `seconds` or later: the packets before it are passed over
  // without decoding.  Its first frames differ from those that a reader from
  // the start delivers for the same packets until its decoder has warmed up.
  [[nodiscard]] virtual std::expected<PcmLayout, MediaError> OpenFirstAudioStreamAt(
      double seconds);

  // The time of the packet whose frames the last read delivered (or whose
  // change of layout it told); NaN when the reader cannot tell.
  [[nodiscard]] virtual double ReadTime() const {
    return std::numeric_limits<double>::quiet_NaN();
  }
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
