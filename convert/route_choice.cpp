/*
 * Picks an input's route from its extension: MP3 or WAV when the extension contains them in any
 * case, and other decoded formats only on an exact match in any case, which also take the MP3
 * route.
 */
#include "convert/route_choice.h"

#include <algorithm>
#include <string>

#include "convert/path_text.h"

bool IsNamedMp3(std::string_view path) {
  return ContainsIgnoringCase(GetPathExtension(path), ".MP3");
}

ConversionRoute ChooseConversionRoute(std::string_view path) {
  if (IsNamedMp3(path)) return ConversionRoute::kMp3;
  const std::string extension = GetPathExtension(path);
  if (ContainsIgnoringCase(extension, ".WAV")) return ConversionRoute::kWav;
  // Whole: "song.flac.part", a download that has not ended, is no song.
  const bool decoded = std::any_of(
      kDecodedExtensions.begin(), kDecodedExtensions.end(), [&](std::string_view known) {
        // Equal sizes plus containment give a whole-extension match: ".Flac" matches ".flac",
        // ".flacx" does not.
        return extension.size() == known.size() && ContainsIgnoringCase(extension, known);
      });
  return decoded ? ConversionRoute::kMp3 : ConversionRoute::kNone;
}
