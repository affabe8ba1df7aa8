#include "os/sound/media_reader.h"

#include "os/service.h"

namespace os {

MediaStatus CreateMediaReader(const std::u16string& path, std::unique_ptr<MediaReader>& reader) {
  return Service<MediaReaderFactory>::Get().Create(path, reader);
}

}  // namespace os
