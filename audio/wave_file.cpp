#include "audio/wave_file.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <system_error>

#include "audio/wave_stream.h"
#include "texts/messages.h"

namespace {

// Opens the input file for reading.  A folder opens as a file on Linux but
// can be read as none, so it counts as a file that cannot be opened.  On
// failure, the errno value that says why.
std::optional<int> OpenInput(const std::filesystem::path& path, std::ifstream& file) {
  errno = 0;
  file.open(path, std::ios::binary);
  if (!file.is_open()) return errno != 0 ? errno : ENOENT;
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) return EISDIR;
  return std::nullopt;
}

}  // namespace

std::expected<PcmData, ConversionFailure> ReadWaveFile(const std::filesystem::path& path,
                                                       const ConversionTarget& target,
                                                       os::ResamplerFactory& resamplers,
                                                       const progress::Reporter& reporter,
                                                       const std::u16string& subject) {
  std::ifstream file;
  if (const std::optional<int> error = OpenInput(path, file)) {
    return std::unexpected(
        FailureBox(texts::kCannotOpenFile, os::SystemFailure(subject, "open", *error)));
  }
  reporter.Progress(progress::Step::kReading, 0.0);
  // A FIFO cannot be sought: it is read forward, once.
  if (file.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in) == std::streampos(-1)) {
    return ReadWaveStream(file, target, resamplers, subject);
  }
  return LoadPcmData(file, OutputSampleBounds(target, resamplers), subject);
}
