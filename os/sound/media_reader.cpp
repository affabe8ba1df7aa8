#include "os/sound/media_reader.h"

namespace os {

std::string MediaReaderFactory::StatusText(MediaStatus status) const {
  return "status " + std::to_string(status);
}

}  // namespace os
