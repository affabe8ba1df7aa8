/*
 * Routes media-reader creation to the installed factory when one is set, else to a built-in
 * factory that opens readers through FFmpeg. The installed pointer is not owned.
 */
#include "platform/media_reader.h"

#include "platform/media_reader_ffmpeg.h"

namespace platform {
namespace {

MediaReaderFactory* g_installed = nullptr;

class FfmpegReaderFactory final : public MediaReaderFactory {
 public:
  MediaStatus Create(const std::u16string& path, std::unique_ptr<MediaReader>& reader) override {
    return OpenFfmpegMediaReader(path, reader);
  }
};

MediaReaderFactory& FfmpegFactory() {
  static FfmpegReaderFactory factory;
  return factory;
}

}  // namespace

// Passing nullptr goes back to the FFmpeg factory.
void InstallMediaReaderFactory(MediaReaderFactory* factory) { g_installed = factory; }

MediaStatus CreateMediaReader(const std::u16string& path, std::unique_ptr<MediaReader>& reader) {
  return (g_installed ? *g_installed : FfmpegFactory()).Create(path, reader);
}

}  // namespace platform
