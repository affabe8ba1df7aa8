// "-" as the input, on the command line: standard input, read forward once,
// as ffmpeg and sox read it.  There is no name to judge, so its content
// chooses the route: RIFF/WAVE data ("RIFF", a size, "WAVE") takes the WAV
// route, anything else the MP3 route, whose reader knows formats by their
// content.  Only what the output needs is held, as for a file.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::u16string_view kStandardInputPath = u"-";

// How messages name standard input.
inline constexpr std::u16string_view kStandardInputName = u"standard input";

// Converts what standard input delivers into the output file at
// `outputPath` (UTF-16).  True once the output file was written; on failure
// the route has shown its boxes or noted its reason.
[[nodiscard]] bool ConvertStandardInput(const std::u16string& outputPath);
