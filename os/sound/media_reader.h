// The media source reader: opens a sound file, decodes its first audio stream
// and delivers it as uncompressed PCM, one decoded sample at a time.
//
// Conventions:
// - Every operation returns a MediaStatus: zero or more is success, a
//   negative value is a failure and names its cause (the FFmpeg reader gives
//   FFmpeg's error codes, AVERROR(...)).
// - The PCM is interleaved signed 16-bit little-endian, at the stream's own
//   sample rate and channel count.  A "sample" of a read is one decoded run of
//   whole frames (a frame holds one value per channel); sizes are in bytes.
// - The reader owns the bytes of the sample it delivers: they stay valid until
//   the next read or the reader's end.
// - Only local files, or streams that the program hands over, are opened; a
//   path is taken literally, never as a URL.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

namespace os {

using MediaStatus = std::int32_t;
inline constexpr MediaStatus kMediaOk = 0;
[[nodiscard]] constexpr bool MediaFailed(MediaStatus status) { return status < 0; }

// Flags of a read (bits of the flags it reports).
inline constexpr std::uint32_t kReadEndOfStream = 0x2;
// The sample rate or channel count changed; the new type is current from now on.
inline constexpr std::uint32_t kReadMediaTypeChanged = 0x20;

// The complete PCM type of a stream.
class MediaType {
 public:
  virtual ~MediaType() = default;

  // The format record of the type, as it goes into a WAVE file's "fmt " chunk:
  // a WAVEFORMATEX (18 bytes), or a longer record that begins with one.
  [[nodiscard]] virtual MediaStatus GetWaveFormat(std::vector<std::uint8_t>& record) const = 0;
  // Bytes per frame.
  [[nodiscard]] virtual MediaStatus GetBlockAlignment(std::uint32_t& bytes) const = 0;
  [[nodiscard]] virtual MediaStatus GetAverageBytesPerSecond(std::uint32_t& bytes) const = 0;
};

class MediaReader {
 public:
  virtual ~MediaReader() = default;

  // Configuration, in this order: deselect every stream, select the first
  // audio stream, ask for PCM output, read the complete type back.
  [[nodiscard]] virtual MediaStatus DeselectAllStreams() = 0;
  [[nodiscard]] virtual MediaStatus SelectFirstAudioStream() = 0;
  [[nodiscard]] virtual MediaStatus SetCurrentTypeToPcm() = 0;
  [[nodiscard]] virtual MediaStatus GetCurrentMediaType(std::unique_ptr<MediaType>& type) = 0;

  // Reads the next sample of the selected stream.  On success `flags` holds
  // the kRead... bits and `sample` the bytes, or nothing when none came (also
  // when a flag is set).  A failure status means decoding cannot go on.
  [[nodiscard]] virtual MediaStatus ReadSample(
      std::uint32_t& flags, std::optional<std::span<const std::uint8_t>>& sample) = 0;

  // The part of the input file read so far, from 0 to 1, to show progress;
  // negative when the reader cannot tell.
  [[nodiscard]] virtual double ReadFraction() const { return -1.0; }
};

// Creates readers: FFmpeg's in the programs, scripted ones in tests.
class MediaReaderFactory {
 public:
  virtual ~MediaReaderFactory() = default;
  // Opens the file at `path`.  Fails when the file cannot be read or is of no
  // kind the reader knows.
  [[nodiscard]] virtual MediaStatus Create(const std::filesystem::path& path,
                                           std::unique_ptr<MediaReader>& reader) = 0;
  // Opens what `input` delivers, read forward only (a pipe, standard input),
  // as Create opens a file.  `input` must outlive the reader.
  [[nodiscard]] virtual MediaStatus Create(std::streambuf& input,
                                           std::unique_ptr<MediaReader>& reader) = 0;
  // What a failure status of its readers means, in the library's own words.
  [[nodiscard]] virtual std::string StatusText(MediaStatus status) const;
};

}  // namespace os
