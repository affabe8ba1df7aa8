// Which conversion route an input file takes, judged by its name the way the
// Convert command judges it; the dialog takes only files that have a route.
#pragma once

#include <string_view>

enum class ConversionRoute {
  kNone,           // neither MP3 nor WAV: the conversion fails without running
  kMp3,            // decoded by the media reader, whatever the content
  kWav,            // read as RIFF/WAVE data
  kStandardInput,  // "-" on the command line: its content chooses (standard_input.h)
};

// The route of the file at `path` (the file system's bytes), by its
// extension (GetPathExtension): MP3 when the extension contains ".MP3" in any
// letter case, else WAV when it contains ".WAV" in any letter case (so
// ".mp3x" and ".wave" count too), else none.
ConversionRoute ChooseConversionRoute(std::string_view path);
