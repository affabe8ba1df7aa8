/*
 * Default bodies for the reader base classes: opening at a time fails, and error text shows only
 * the code.
 */
#include "os/sound/media_reader.h"

#include <cerrno>

namespace os {

std::expected<PcmLayout, MediaError> MediaReader::OpenFirstAudioStreamAt(double) {
  // Negated so it reads as a MediaError, whose codes are negative.
  return std::unexpected(-ENOSYS);
}

std::string MediaReaderFactory::ErrorText(MediaError error) const {
  return "status " + std::to_string(error);
}

}  // namespace os
