// The MP3 route of a conversion: decodes the input file (any file the media
// reader can decode, whatever its name) into a RIFF/WAVE image in memory and
// hands the image to ConvertWaveImage, which writes the output file.
//
// Paths are UTF-16.  A failure of the decoding itself shows no message box:
// it writes trace lines on standard output ("Error opening input file: PATH",
// "Failed, hr = 0xSTATUS") and the result is false.
#pragma once

#include <streambuf>
#include <string>

// True when ConvertWaveImage wrote the output file.
[[nodiscard]] bool ConvertMp3File(const std::u16string& inputPath,
                                  const std::u16string& outputPath);

// The same for what `input` delivers, read forward only (standard input):
// its trace lines name it "-", as the command line does, and its reasons
// are noted under the caller's message subject.
[[nodiscard]] bool ConvertMp3Stream(std::streambuf& input, const std::u16string& outputPath);
