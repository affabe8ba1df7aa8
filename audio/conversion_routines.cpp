#include "audio/conversion_routines.h"

#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <spanstream>

#include "selection/app_state.h"
#include "audio/model_profile.h"
#include "audio/pcm_converter.h"
#include "audio/pcm_data.h"
#include "os/text/text_encoding.h"

namespace {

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
    os::ShowError(u"入力ファイル名が取得できません", owner);
    return false;
  }
  const std::unique_ptr<char[]> output = WideToAnsi(outputPath.c_str());
  if (!output) {
    os::ShowError(u"出力ファイル名が取得できません", owner);
    return false;
  }

  PcmData source;
  {
    std::ifstream file(input.get(), std::ios::binary);
    if (!file.is_open()) {
      os::ShowError(u"ファイルが開けません");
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
