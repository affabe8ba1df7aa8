// The song that a reading takes, and the libraries that read it.
//
// Paths are the file system's bytes, as the user named the files.
#pragma once

#include <filesystem>
#include <variant>

#include "os/sound/media_reader.h"
#include "os/sound/resampler.h"

// The input read forward from the process's standard input (the command
// line's "-"): its content chooses the route.
struct StandardInput {};

using SongInput = std::variant<std::filesystem::path, StandardInput>;

// The libraries that do the sound work: real in the programs (main() makes
// them), doubles in tests.  They must outlive the readings and conversions
// that use them.
struct SoundLibraries {
  os::ResamplerFactory& resamplers;
  os::MediaReaderFactory& mediaReaders;
};
