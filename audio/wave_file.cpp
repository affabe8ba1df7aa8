/*
 * Opens a WAV input and reads the audio that a conversion needs from it. OpenWaveFile turns a
 * failed open, or a folder that did open, into one failure that carries the system's error number.
 * ReadWaveFile calls it first and reports reading at progress 0. It then asks the stream buffer
 * for its position: where that fails, the file is read forward by ReadWaveStream; otherwise
 * LoadPcmData reads it, with bounds from OutputSampleBounds.
 */
#include "audio/wave_file.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include "audio/wave_stream.h"
#include "texts/messages.h"

std::expected<void, ConversionFailure> OpenWaveFile(const std::filesystem::path& path,
                                                    std::ifstream& file,
                                                    const std::u16string& subject) {
  // Cleared so that an errno left over from an earlier call is not reported as this open's reason;
  // a failed open that sets none is reported as ENOENT.
  errno = 0;
  file.open(path, std::ios::binary);
  int error = 0;
  if (!file.is_open()) {
    error = errno != 0 ? errno : ENOENT;
  } else if (std::error_code ignored; std::filesystem::is_directory(path, ignored)) {
    // A folder opens as a file on Linux but can be read as none.
    error = EISDIR;
  }
  if (error == 0) return {};
  return std::unexpected(
      FailureBox(texts::kCannotOpenFile, os::SystemFailure(subject, "open", error)));
}

std::expected<PcmData, ConversionFailure> ReadWaveFile(const std::filesystem::path& path,
                                                       const ConversionTarget& target,
                                                       os::ResamplerFactory& resamplers,
                                                       const progress::Reporter& reporter,
                                                       const std::u16string& subject) {
  std::ifstream file;
  if (std::expected<void, ConversionFailure> opened = OpenWaveFile(path, file, subject); !opened) {
    return std::unexpected(std::move(opened.error()));
  }
  reporter.Progress(progress::Step::kReading, 0.0);
  // A FIFO cannot be sought: it is read forward, once.
  if (file.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in) == std::streampos(-1)) {
    return ReadWaveStream(file, target, resamplers, subject);
  }
  return LoadPcmData(file, OutputSampleBounds(target, resamplers), subject);
}
