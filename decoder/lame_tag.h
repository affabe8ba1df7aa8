// The LAME tag: the Xing or Info frame that opens an MP3 stream (after its
// ID3v2 tags) counts the stream's frames and bytes, and its LAME extension
// gives the encoder's delay and padding, the silence that the encoder added
// before and after the song.
//
// FFmpeg drops both where it reads a file.  Of a stream that it cannot seek
// in (standard input) it drops the delay only: the stream's size, against
// which it checks the tag's counts, is unknown to it.  The MP3 route drops
// the padding of such a stream itself, by FFmpeg's rules, once the stream's
// end gives its size, so that a song piped in ends where its file ends.
//
// Sizes are in bytes, lengths in frames (samples per channel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct LameTag {
  std::uint32_t frames = 0;       // MPEG frames in the stream; 0: not counted
  std::uint32_t streamBytes = 0;  // bytes of the stream from the tag's frame on; 0: not given
  std::uint32_t encoderDelay = 0;
  std::uint32_t encoderPadding = 0;
  std::uint32_t samplesPerFrame = 0;  // 1152 (MPEG-1) or 576 (MPEG-2 and 2.5)
};

// The bytes from the start of an MPEG frame that hold its LAME tag, at most.
inline constexpr std::size_t kLameTagBytes = 180;
// The bytes of an ID3v2 tag's header, which give the tag's size.
inline constexpr std::size_t kId3v2HeaderBytes = 10;

// The tag of the frame at the start of `frame`: a Layer III frame header
// with a Xing or Info tag at its place and the extension of LAME (or of
// FFmpeg's encoders, "Lavf" and "Lavc") after it.  Nothing otherwise, or
// when `frame` ends before the tag does.
[[nodiscard]] std::optional<LameTag> ReadLameTag(std::span<const std::uint8_t> frame);

// The frames of decoded audio in the stream that opens with `tag`, when the
// stream holds `bytesAfterHeader` bytes after its first frame's 4-byte
// header: the frames that the tag counts without the encoder's delay and
// padding.  Nothing where FFmpeg keeps the padding of a file: the tag
// counts no frames, or the stream is longer than the tag says by more than
// a sixteenth (more songs were joined after it).
[[nodiscard]] std::optional<std::uint64_t> DecodedFramesByTag(const LameTag& tag,
                                                              std::uint64_t bytesAfterHeader);

// The bytes of the ID3v2 tag (header, body and a version 4 footer) at the
// start of `head`, which holds at least kId3v2HeaderBytes; nothing when it
// does not start with one.
[[nodiscard]] std::optional<std::uint64_t> Id3v2TagBytes(std::span<const std::uint8_t> head);
