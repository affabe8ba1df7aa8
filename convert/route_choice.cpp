#include "convert/route_choice.h"

#include <string>

#include "convert/path_text.h"

ConversionRoute ChooseConversionRoute(std::string_view path) {
  const std::string extension = GetPathExtension(path);
  if (ContainsIgnoringCase(extension, ".MP3")) return ConversionRoute::kMp3;
  if (ContainsIgnoringCase(extension, ".WAV")) return ConversionRoute::kWav;
  return ConversionRoute::kNone;
}
