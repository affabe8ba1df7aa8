/*
 * Sends the chosen route to its converter: WAV and MP3 by both paths, standard input by the output
 * path alone.
 */
#include "convert/conversion_route.h"

#include "audio/conversion_routines.h"
#include "convert/standard_input.h"
#include "mp3/convert_mp3_file.h"

bool RunConversionRoute(ConversionRoute route, os::OwnerWindow* owner,
                        const std::u16string& inputPath, const std::u16string& outputPath) {
  switch (route) {
    case ConversionRoute::kWav:
      return ConvertWavFile(owner, inputPath, outputPath);
    case ConversionRoute::kMp3:
      return ConvertMp3File(inputPath, outputPath);
    case ConversionRoute::kStandardInput:
      return ConvertStandardInput(outputPath);
    // kNone writes nothing and reports failure, as does a value outside the enumeration at the
    // end.
    case ConversionRoute::kNone:
      return false;
  }
  return false;
}
