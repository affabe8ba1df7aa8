// The PCM format conversion service: turns integer PCM samples of one format
// into another (sample rate, channel count, bits per sample).
//
// A conversion runs in steps, each of which may fail:
//   SuggestFormat  completes a requested destination format, or refuses it;
//   OpenStream     opens a conversion stream between two formats;
//   Size           tells how many destination bytes a source byte count makes;
//   PrepareHeader  checks and marks the buffers of one conversion;
//   Convert        converts the whole source buffer into the destination buffer;
//   UnprepareHeader releases the header;
//   destroying the stream closes it.
//
// Conventions: lengths are in bytes; a frame is one sample of every channel
// (blockAlign bytes); multi-byte samples are little-endian, 8-bit samples are
// unsigned, wider ones signed.  A source that ends in part of a frame has that
// part left out.  The service never owns the caller's buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace os {

// A PCM format record, field for field the standard 18-byte one.
struct WaveFormat {
  std::uint16_t formatTag = 0;       // 1 is integer PCM
  std::uint16_t channels = 0;
  std::uint32_t samplesPerSec = 0;   // frames per second
  std::uint32_t avgBytesPerSec = 0;  // samplesPerSec * blockAlign
  std::uint16_t blockAlign = 0;      // bytes per frame
  std::uint16_t bitsPerSample = 0;
  std::uint16_t extraSize = 0;       // bytes of format data after the record

  friend bool operator==(const WaveFormat&, const WaveFormat&) = default;
};

inline constexpr std::uint16_t kWaveFormatPcm = 1;

// The buffers of one conversion.  The caller fills the buffer fields and may
// bound the work; the stream sets `prepared` and the two "used" counts.
//
// A bounded conversion gives the same bytes as converting the whole source
// and cutting the result: the source buffer may hold only the start of the
// source (sourceFullLength says how long all of it is), and only the first
// destinationLimit bytes of the result are made.
// Changes converted samples before they are rounded to the destination's
// bits: `samples` holds `frames` interleaved frames of `channels` channels,
// the first of them frame `firstFrame` of the `totalFrames` that the
// conversion makes.
using SampleShaper = std::function<void(float* samples, std::size_t channels,
                                        std::size_t firstFrame, std::size_t frames,
                                        std::size_t totalFrames)>;

struct ConversionHeader {
  const std::uint8_t* source = nullptr;
  std::size_t sourceLength = 0;
  // The length of the whole source, of which the buffer holds the first
  // sourceLength bytes; 0 when the buffer holds all of it.
  std::size_t sourceFullLength = 0;
  std::uint8_t* destination = nullptr;
  std::size_t destinationLength = 0;
  // The most destination bytes to make, rounded up to whole frames.
  std::size_t destinationLimit = SIZE_MAX;
  // Applied to every block of converted samples before rounding; unset: none.
  SampleShaper shaper;
  std::size_t sourceLengthUsed = 0;
  std::size_t destinationLengthUsed = 0;
  bool prepared = false;
};

// An open conversion between two fixed formats.  Destruction closes it.
class ConversionStream {
 public:
  virtual ~ConversionStream() = default;

  // The exact number of destination bytes that Convert writes for
  // `sourceBytes` source bytes.  False when that number does not fit.
  [[nodiscard]] virtual bool Size(std::size_t sourceBytes,
                                  std::size_t& destinationBytes) = 0;
  // False when the buffers cannot serve a conversion (a null buffer with a
  // non-zero length, or a header that is already prepared).
  [[nodiscard]] virtual bool PrepareHeader(ConversionHeader& header) = 0;
  // Converts the source, writing from the start of the destination buffer
  // the first min(Size(full source), destinationLimit) bytes of the result.
  // False when the header is not prepared, the destination is shorter than
  // that, the conversion needs source bytes past the buffer that the full
  // source has, or the conversion itself fails.
  [[nodiscard]] virtual bool Convert(ConversionHeader& header) = 0;
  virtual void UnprepareHeader(ConversionHeader& header) = 0;
};

class FormatConverter {
 public:
  virtual ~FormatConverter() = default;

  // Completes `destination`, keeping its format tag, channels, rate and bits
  // per sample and setting its block alignment and average bytes per second
  // to fit them.  False, with `destination` unchanged, when the service
  // cannot convert `source` into that format.
  [[nodiscard]] virtual bool SuggestFormat(const WaveFormat& source,
                                           WaveFormat& destination) = 0;
  // A stream from `source` to a completed `destination`; null when the
  // service cannot convert between the two.
  [[nodiscard]] virtual std::unique_ptr<ConversionStream> OpenStream(
      const WaveFormat& source, const WaveFormat& destination) = 0;
  // The most source frames that a conversion from `source` to a completed
  // `destination` reads before its first `destinationFrames` frames are
  // final (the resampler's look-ahead included).
  [[nodiscard]] virtual std::uint64_t SourceFramesNeeded(
      const WaveFormat& source, const WaveFormat& destination,
      std::uint64_t destinationFrames) = 0;
};

}  // namespace os
