// The real operating-system services of the programs: libsoxr's format
// converter and FFmpeg's media reader.  One object installs them all for its
// lifetime (see os/service.h); main() holds it.  Message boxes are each front
// end's own.
#pragma once

#include "os/service.h"
#include "os/sound/format_converter_soxr.h"
#include "os/sound/media_reader_ffmpeg.h"

namespace os {

class RealServices {
 public:
  RealServices() = default;
  RealServices(const RealServices&) = delete;
  RealServices& operator=(const RealServices&) = delete;

 private:
  SoxrFormatConverter formatConverter_;
  Service<FormatConverter>::Use useFormatConverter_{formatConverter_};
  FfmpegMediaReaderFactory mediaReaders_;
  Service<MediaReaderFactory>::Use useMediaReaders_{mediaReaders_};
};

}  // namespace os
