#include "os/sound/media_reader.h"

namespace os {

std::string MediaReaderFactory::ErrorText(MediaError error) const {
  return "status " + std::to_string(error);
}

}  // namespace os
