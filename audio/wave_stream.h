// Converting RIFF/WAVE data that can only be read forward: a FIFO, a pipe,
// standard input.
//
// The chunks are walked once, from the start.  Of the audio only what the
// conversion reads is held (from SourceBytesBeforeExcerpt() up to
// SourceBytesForOutput()); the rest is read past and counted, so the memory
// stays bounded however long the stream.  What is held goes to the loader as
// a compact RIFF/WAVE image in memory, so a stream meets the same checks and
// boxes as a file.  A stream cannot be read back, so its "fmt " chunk must
// come before its "data" chunk.
#pragma once

#include <istream>
#include <string>

// Converts the RIFF/WAVE data that `input` delivers from its position into
// the output file at `outputPath` (UTF-16), as ConvertWaveImage does.  The
// stream is only read forward, never sought, and read no further than the
// end of its "data" chunk.  True once the output file was written; on
// failure its boxes have been shown.
[[nodiscard]] bool ConvertWaveStream(std::istream& input, const std::u16string& outputPath);
