/*
 * Maps a ConversionRoute to work: only kWav converts, through ConvertWavFile with a null first
 * argument; kMp3 prints a message and fails, kNone fails.
 */
#include "cli/conversion_route.h"

#include <iostream>

#include "audio/conversion_routines.h"

bool RunConversionRoute(ConversionRoute route, const std::u16string& inputPath,
                        const std::u16string& outputPath) {
  switch (route) {
    case ConversionRoute::kWav:
      return ConvertWavFile(nullptr, inputPath, outputPath);
    case ConversionRoute::kMp3:
      std::cerr << "sonvexa-convert: this build cannot convert MP3 files yet\n";
      return false;
    case ConversionRoute::kNone:
      return false;
  }
  return false;
}
