#include <csignal>
#include <optional>

#include "app/sonvexa_app.h"
#include "app/startup_check.h"
#include "convert/conversion_request.h"
#include "os/real_services.h"
#include "os/sound/media_reader_ffmpeg.h"
#include "os/sound/resampler_soxr.h"

int main(int argc, char** argv) {
  // Past the file-size limit a write then fails and is reported like a full
  // card, instead of the signal ending the process with a temporary file left.
  std::signal(SIGXFSZ, SIG_IGN);
  if (const std::optional<int> status = CheckBeforeQtStarts(argc, argv)) return *status;
  const os::RealServices services;
  os::SoxrResamplerFactory resamplers;
  os::FfmpegMediaReaderFactory mediaReaders;
  CSonvexaApp app(argc, argv);
  static_cast<void>(
      app.InitInstance({.resamplers = resamplers, .mediaReaders = mediaReaders}));
  return 0;
}
