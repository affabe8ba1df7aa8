// Which conversion route an input file takes, judged by its extension the
// way the Convert command judges it.
#pragma once

#include <string_view>

enum class ConversionRoute {
  kNone,           // neither MP3 nor WAV: the conversion fails without running
  kMp3,            // decoded first, then converted as a WAVE image
  kWav,            // converted from the file directly
  kStandardInput,  // "-" on the command line: its content chooses (standard_input.h)
};

// `extension` as GetPathExtension gives it.  MP3 when it contains ".MP3" in
// any letter case, else WAV when it contains ".WAV" in any letter case (so
// ".mp3x" and ".wave" count too), else none.
ConversionRoute ChooseConversionRoute(std::u16string_view extension);
