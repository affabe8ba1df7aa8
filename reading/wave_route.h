// The WAV route's reading of a whole song: a RIFF/WAVE file read from its
// start to its end a window at a time, as the conversion loads it
// (LoadPcmData()), so that memory holds one window however long the file.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "audio/failure.h"
#include "os/sound/resampler.h"
#include "reading/song_reading.h"

// Reads the WAV file at `path` whole, handing its frames to
// `reading.listener` in one piece; where the file ends before its "data"
// chunk does, the rest is silence to the chunk's end.  Fails as the
// conversion fails on the same file: it cannot be opened (OpenWaveFile()),
// its chunks are refused (LoadPcmData()), or its samples cannot be
// converted (StartConversion()).  The messages are about `subject`.
[[nodiscard]] std::expected<WholeSong, ConversionFailure> ReadWholeWaveFile(
    const std::filesystem::path& path, const WholeSongReading& reading,
    os::ResamplerFactory& resamplers, const std::u16string& subject);
