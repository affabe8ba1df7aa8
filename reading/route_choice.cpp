/*
 * Decides from a file's name alone which route converts it, and says why a file has none.
 * ChooseConversionRoute tries MP3 by containment, then WAV by containment, then the decoded
 * extensions by whole match, so an extension holding ".mp3" wins over the others. WhyNoRoute stats
 * the path to name a missing file or a folder in the system's words, a device or socket by what it
 * is, and anything else by its unknown extension.
 */
#include "reading/route_choice.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "os/text/text_encoding.h"
#include "reading/path_text.h"

namespace {

// ".mp3, .wav, .flac, ... or .wv": every extension that has a route.
std::string ExtensionsWithARoute() {
  std::string list = ".mp3, .wav";
  // Each name but the last gets ", " before it and the last gets " or ", so the ten names give
  // ".mp3, .wav, .flac, ..., .aiff or .wv".
  for (std::size_t i = 0; i < kDecodedExtensions.size(); ++i) {
    list += i + 1 < kDecodedExtensions.size() ? ", " : " or ";
    list += kDecodedExtensions[i];
  }
  return list;
}

}  // namespace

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
        // Equal sizes turn containment into a whole match in any letter case: ".FLAC" matches, but
        // a longer extension that holds ".flac" does not.
        return extension.size() == known.size() && ContainsIgnoringCase(extension, known);
      });
  return decoded ? ConversionRoute::kMp3 : ConversionRoute::kNone;
}

os::MessageDetail WhyNoRoute(const std::filesystem::path& inputPath) {
  std::u16string subject = os::PathToUtf16(inputPath.native());
  struct stat input {};
  // A failed stat carries errno's own reason, such as that of a missing file.
  if (::stat(inputPath.c_str(), &input) != 0) return os::SystemFailure(std::move(subject), {}, errno);
  const mode_t mode = input.st_mode;
  if (S_ISDIR(mode)) return os::SystemFailure(std::move(subject), {}, EISDIR);
  const auto what = [&subject](std::string reason) {
    return os::MessageDetail{.subject = std::move(subject), .reason = std::move(reason)};
  };
  if (S_ISCHR(mode)) return what("not a sound file but a character device");
  if (S_ISBLK(mode)) return what("not a sound file but a block device");
  if (S_ISSOCK(mode)) return what("not a sound file but a socket");
  return what("not a sound file by its extension (the extension decides the route: " +
              ExtensionsWithARoute() + ")");
}
