#include "os/sound/media_reader.h"

#include "os/service.h"

namespace os {

std::string MediaReaderFactory::StatusText(MediaStatus status) const {
  return "status " + std::to_string(status);
}

std::string MediaStatusText(MediaStatus status) {
  return Service<MediaReaderFactory>::Get().StatusText(status);
}

MediaStatus CreateMediaReader(const std::u16string& path, std::unique_ptr<MediaReader>& reader) {
  return Service<MediaReaderFactory>::Get().Create(path, reader);
}

MediaStatus CreateMediaReader(std::streambuf& input, std::unique_ptr<MediaReader>& reader) {
  return Service<MediaReaderFactory>::Get().Create(input, reader);
}

}  // namespace os
