#include "audio/conversion_routines.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <spanstream>
#include <system_error>

#include "audio/model_profile.h"
#include "audio/pcm_converter.h"
#include "audio/pcm_data.h"
#include "os/text/text_encoding.h"
#include "selection/app_state.h"
#include "texts/messages.h"

namespace {

// Opens the input file for reading.  A folder opens as a file on Linux but
// can be read as none, so it counts as a file that cannot be opened.  On
// failure, the errno value that says why.
std::optional<int> OpenInput(const char* path, std::ifstream& file) {
  errno = 0;
  file.open(path, std::ios::binary);
  if (!file.is_open()) return errno != 0 ? errno : ENOENT;
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) return EISDIR;
  return std::nullopt;
}

// Converts a loaded source to 16-bit mono at the rate of g_modelName's
// profile and saves it at `outputPath` (UTF-8).
bool ConvertAndSave(const PcmData& source, const char* outputPath) {
  os::WaveFormat target = source.Format();
  target.channels = 1;
  target.samplesPerSec = LookupModelProfile(g_modelName).sampleRate;
  target.bitsPerSample = 16;

  PcmData destination;
  destination.SetFormat(target);
  destination.SetModelName(g_modelName);
  PcmConverter converter;
  if (!converter.Convert(source, destination)) return false;
  return destination.Save(outputPath);
}

}  // namespace

bool ConvertWavFile(os::OwnerWindow* owner, const std::u16string& inputPath,
                    const std::u16string& outputPath) {
  const std::unique_ptr<char[]> input = WideToAnsi(inputPath.c_str());
  if (!input) {
    os::ShowError(texts::kNoInputFileName, owner, {.reason = "no memory for the path"});
    return false;
  }
  const std::unique_ptr<char[]> output = WideToAnsi(outputPath.c_str());
  if (!output) {
    os::ShowError(texts::kNoOutputFileName, owner, {.reason = "no memory for the path"});
    return false;
  }

  const os::MessageSubject subject(inputPath);
  PcmData source;
  {
    std::ifstream file;
    if (const std::optional<int> error = OpenInput(input.get(), file)) {
      os::ShowError(texts::kCannotOpenFile, nullptr, {.step = "open", .reason = os::ErrnoText(*error)});
      return false;
    }
    if (!source.Load(file)) return false;
  }  // the input file is closed before the conversion starts
  return ConvertAndSave(source, output.get());
}

bool ConvertWaveImage(std::istream& image, const std::u16string& outputPath) {
  const std::unique_ptr<char[]> output = WideToAnsi(outputPath.c_str());
  if (!output) return false;
  PcmData source;
  // An image that already lies in memory is read where it lies: a copy of its
  // samples would double the memory of a long song.
  auto* inMemory = dynamic_cast<std::ispanstream*>(&image);
  if (!(inMemory != nullptr ? source.LoadInPlace(*inMemory) : source.Load(image))) return false;
  return ConvertAndSave(source, output.get());
}

std::unique_ptr<char[]> WideToAnsi(const char16_t* text) {
  try {
    const std::optional<std::string> narrow = os::Utf16ToPath(text != nullptr ? text : u"");
    if (!narrow) return nullptr;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[narrow->size() + 1]);
    if (copy) std::memcpy(copy.get(), narrow->c_str(), narrow->size() + 1);
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
