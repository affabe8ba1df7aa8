// Reading RIFF/WAVE data that can only be read forward: a FIFO, a pipe,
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

#include <expected>
#include <istream>
#include <string>

#include "audio/excerpt_rendering.h"
#include "audio/failure.h"
#include "audio/pcm_data.h"
#include "os/sound/resampler.h"

// Reads the RIFF/WAVE data that `input` delivers from its position, holding
// what a conversion for `target` reads.  The stream is only read forward,
// never sought, and read no further than the end of its "data" chunk, or to
// its own end where that chunk declares no length (data_length.h).  The
// messages of a refusal are about `subject`, the input.
[[nodiscard]] std::expected<PcmData, ConversionFailure> ReadWaveStream(
    std::istream& input, const ConversionTarget& target, os::ResamplerFactory& resamplers,
    const std::u16string& subject);
