// How long a "data" chunk is when its writer did not know.
//
// A program that writes a WAV to a pipe, a FIFO or standard output cannot go
// back to fill in the length once the sound has ended, so it puts in a
// placeholder and writes the samples up to the end of the stream:
// - FFmpeg 0xFFFFFFFF (and the same in the RIFF size);
// - sox 0x7FFFF000, less what makes it whole frames; passing on FFmpeg's
//   stream, 0xFFFFFFFF made whole frames (0xFFFFFFFE for 16-bit);
// - arecord without a duration 0x80000000, GStreamer 0x7FFF0000;
// - others 0.
// The RIFF size says no more than the "data" size: these writers make it
// the same guess, plus the header, or let it wrap around.
//
// A true size that the stream falls short of is a file cut short; its
// missing part is silence.  A placeholder never is: the chunk runs to the
// end of the stream.  Sizes are in bytes.
#pragma once

#include <cstdint>

// Whether `declared` gives no length at all (0 or 0xFFFFFFFF), so that a
// reader must read on to the end of the stream to learn it.
[[nodiscard]] bool DeclaresNoLength(std::uint32_t declared);

// Whether a "data" chunk that declares `declared` bytes runs to the end of
// its stream, where `following` bytes follow its header (or at least
// `declared` of them, where the stream has more): its size is 0xFFFFFFFF;
// or 0 with bytes after it; or 0x7FFE0000 (2 GiB less 128 KiB) or more and
// more than the stream holds, as a true size is only in a file of over
// 2 GiB cut short.
[[nodiscard]] bool RunsToStreamEnd(std::uint32_t declared, std::uint64_t following);
