// The MP3 route's decoding: the first audio stream of whatever the media
// reader opens, decoded into PCM frames, of which only the part that the
// conversion reads is held in memory; the rest is decoded and counted.
//
// The decoding writes trace lines (texts/trace_lines.h: "Type change - ..."
// where the layout changes, the frames before it counting; "End of input
// file."; "Wrote N bytes of audio data.") and its progress through the
// reporter, nothing else.  A failure of the reader ends it with the reader's
// error, before any "Wrote" line.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "os/sound/media_reader.h"
#include "progress/reporter.h"

// The bytes of the decoded audio to hold: from `from` up to `to`.
struct HeldRange {
  std::uint64_t from = 0;
  std::uint64_t to = UINT64_MAX;
  // The decoding ends with the range, when nothing after it is wanted, not
  // even its count.
  bool endsTheDecoding = false;
};

// Reserves room for a held range of `bytes` whose first bytes are about to
// be held, so that holding it never copies what it holds; a range too large
// to be an excerpt grows as it comes.  Throws std::bad_alloc.
void ReserveHeld(std::vector<std::uint8_t>& held, std::uint64_t bytes);

struct DecodedAudio {
  os::PcmLayout layout;
  // The decoded bytes from byte `heldFrom` on, as far as the held range
  // goes: `heldFrom` is the range's start, or the end of the audio when the
  // audio ends before it.
  std::vector<std::uint8_t> held;
  std::uint64_t heldFrom = 0;
  // All the audio bytes decoded.
  std::uint64_t bytes = 0;
  // How many readers decoded it at once (1: one from the start to the end).
  unsigned pieces = 1;
};

// Holds nothing and lets the decoding run to the stream's end: the
// allowance counts from the range's start, which no audio reaches.
inline constexpr HeldRange kNothingHeld{.from = UINT64_MAX, .to = UINT64_MAX};

// Frames as a decoding counts them.
struct CountedFrames {
  std::size_t piece = 0;  // the reader's piece: 0 decodes from the stream's start
  std::uint64_t at = 0;   // where they start, in bytes of the decoded audio
  os::DecodedFrames frames;
  double fractionRead = -1.0;  // the reader's ReadFraction() after them
};

// What a caller may follow of a decoding besides its trace lines.
struct DecodingWatch {
  // The frames that the decoding counts, as the reader hands them over, as
  // far as it counts them.
  std::function<void(const CountedFrames&)> frames;
  // Asked before the decoding and before each hand-over of frames: true stops
  // the decoding, which then fails with kDecodingStopped.
  std::function<bool()> stop;
  // Decoding in pieces only: called before one reader decodes the input
  // afresh from its start, when what the pieces counted is of no use.
  std::function<void()> restart;
};

inline constexpr os::MediaError kDecodingStopped = -ECANCELED;

// Asked once the decoding has reached the stream's end or a change of its
// layout: the frames that the stream's audio holds, when the reader
// delivered more (the encoder's padding at the end of an MP3 that it read
// forward only); nothing to keep all that it delivered.
using AudioFramesAtEnd = std::function<std::optional<std::uint64_t>()>;

// The most audio bytes decoded from one input after the held range's start:
// one hour of frames in `layout`.  A song far longer is only cut.
[[nodiscard]] std::uint64_t AudioAllowance(const os::PcmLayout& layout);

// Where the decoding stops at the latest, in bytes of the audio from its
// start: the allowance after the start of `range`, or sooner its end when
// it ends the decoding.
[[nodiscard]] std::uint64_t DecodingEnd(const HeldRange& range, const os::PcmLayout& layout);

// Opens `reader`'s first audio stream and decodes it to its end or to a
// change of its layout (in both, where `framesAtEnd` says), or to the
// allowance after the start of the range that `hold` gives for its layout;
// holds the bytes in that range.  Fails with the reader's error, or with
// -ENOMEM (as FFmpeg's AVERROR(ENOMEM)) when the held bytes find no memory.
[[nodiscard]] std::expected<DecodedAudio, os::MediaError> DecodeAudio(
    os::MediaReader& reader, const std::function<HeldRange(const os::PcmLayout&)>& hold,
    const progress::Reporter& reporter, const AudioFramesAtEnd& framesAtEnd = {});

// DecodeAudio for a reader whose first audio stream is open, in `layout`,
// and that has not decoded yet; holds `range`.  `watch` follows it on the
// calling thread.
[[nodiscard]] std::expected<DecodedAudio, os::MediaError> DecodeOpenedAudio(
    os::MediaReader& reader, const os::PcmLayout& layout, const HeldRange& range,
    const progress::Reporter& reporter, const DecodingWatch& watch = {},
    const AudioFramesAtEnd& framesAtEnd = {});
