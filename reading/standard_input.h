// "-" as the input, on the command line: standard input, read forward once,
// as ffmpeg and sox read it.  There is no name to judge, so its content
// chooses the route: RIFF/WAVE data ("RIFF", a size, "WAVE") takes the WAV
// route, anything else the MP3 route, whose reader knows formats by their
// content.  Only what the output needs is held, as for a file; but MP4 (M4A)
// and WavPack, whose index or tags a reader meets only at the end, are
// copied whole into an unnamed temporary file ($TMPDIR, else /tmp) first,
// and read from there.
#pragma once

#include <expected>
#include <string_view>

#include "audio/excerpt_rendering.h"
#include "audio/failure.h"
#include "audio/pcm_data.h"
#include "progress/reporter.h"
#include "reading/song_input.h"

// How messages name standard input.
inline constexpr std::u16string_view kStandardInputName = u"standard input";

// The audio of what standard input delivers that a conversion for `target`
// reads.
[[nodiscard]] std::expected<PcmData, ConversionFailure> ReadStandardInput(
    const ConversionTarget& target, const SoundLibraries& libraries,
    const progress::Reporter& reporter);
