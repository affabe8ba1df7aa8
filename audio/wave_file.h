// The WAV route's reading: a RIFF/WAVE file, loaded from where it lies, or
// read forward when it is a FIFO.
#pragma once

#include <expected>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio/excerpt_rendering.h"
#include "audio/failure.h"
#include "audio/pcm_data.h"
#include "os/sound/resampler.h"
#include "progress/reporter.h"

// Opens the WAV file at `path` into `file` for reading.  Fails with
// "ファイルが開けません" and the system's reason when it cannot be opened
// or is a folder; the message is about `subject`, the input.
[[nodiscard]] std::expected<void, ConversionFailure> OpenWaveFile(
    const std::filesystem::path& path, std::ifstream& file, const std::u16string& subject);

// The audio of the WAV file at `path` that a conversion for `target` reads.
// Fails with "ファイルが開けません" when the file cannot be opened or is a
// folder, and as LoadPcmData() or ReadWaveStream() do; the messages are
// about `subject`, the input.  The file is closed when this returns.
[[nodiscard]] std::expected<PcmData, ConversionFailure> ReadWaveFile(
    const std::filesystem::path& path, const ConversionTarget& target,
    os::ResamplerFactory& resamplers, const progress::Reporter& reporter,
    const std::u16string& subject);
