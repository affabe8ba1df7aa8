#include "convert/route_choice.h"

#include "convert/path_text.h"

ConversionRoute ChooseConversionRoute(std::u16string_view extension) {
  if (ContainsIgnoringCase(extension, u".MP3")) return ConversionRoute::kMp3;
  if (ContainsIgnoringCase(extension, u".WAV")) return ConversionRoute::kWav;
  return ConversionRoute::kNone;
}
