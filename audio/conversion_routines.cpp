#include "audio/conversion_routines.h"

#include <cstring>
#include <fstream>
#include <new>
#include <spanstream>

#include "selection/app_state.h"
#include "audio/model_profile.h"
#include "audio/pcm_converter.h"
#include "audio/pcm_data.h"
#include "os/service.h"
#include "progress/conversion_progress.h"
#include "os/sound/format_converter.h"
#include "os/text/text_encoding.h"

namespace {

// The format a conversion asks for: 16-bit mono at the rate of g_modelName's
// profile, the rest as the source has it.
os::WaveFormat TargetFormat(const os::WaveFormat& source) {
  os::WaveFormat target = source;
  target.channels = 1;
  target.samplesPerSec = LookupModelProfile(g_modelName).sampleRate;
  target.bitsPerSample = 16;
  return target;
}

// The most output bytes that are written: the limit of g_modelName's profile
// for the kind g_outputKind.
std::size_t OutputLimit() {
  const ModelProfile profile = LookupModelProfile(g_modelName);
  return static_cast<std::size_t>(g_outputKind == 1 ? profile.openingLimit
                                                     : profile.userSoundLimit);
}

// Converts a loaded source to the target format, only as far as the output
// limit, and saves it at `outputPath` (UTF-8).
bool ConvertAndSave(const PcmData& source, const char* outputPath) {
  PcmData destination;
  destination.SetFormat(TargetFormat(source.Format()));
  destination.SetModelName(g_modelName);
  PcmConverter converter;
  progress::Report(progress::Step::kConverting, 0.0);
  if (!converter.Convert(source, destination, OutputLimit())) return false;
  progress::Report(progress::Step::kWriting, 0.0);
  const bool saved = destination.Save(outputPath);
  progress::Report(progress::Step::kWriting, 1.0);
  return saved;
}

}  // namespace

std::uint64_t SourceBytesForOutput(const os::WaveFormat& source) {
  const std::uint64_t frames = os::Service<os::FormatConverter>::Get().SourceFramesNeeded(
      source, TargetFormat(source), (OutputLimit() + 1) / 2);
  if (source.blockAlign != 0 && frames > UINT64_MAX / source.blockAlign) return UINT64_MAX;
  return frames * source.blockAlign;
}

SampleBounds OutputSampleBounds(std::uint64_t leftOut) {
  return {.keep = SourceBytesForOutput, .leftOut = leftOut};
}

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
    progress::Report(progress::Step::kReading, 0.0);
    if (!source.Load(file, OutputSampleBounds())) return false;
  }  // the input file is closed before the conversion starts
  return ConvertAndSave(source, output.get());
}

bool ConvertWaveImage(std::istream& image, const std::u16string& outputPath,
                      std::uint64_t audioLeftOut) {
  const std::unique_ptr<char[]> output = WideToAnsi(outputPath.c_str());
  if (!output) return false;
  PcmData source;
  // An image that already lies in memory is read where it lies: a copy of its
  // samples would double the memory of a long song.
  auto* inMemory = dynamic_cast<std::ispanstream*>(&image);
  const SampleBounds bounds = OutputSampleBounds(audioLeftOut);
  if (!(inMemory != nullptr ? source.LoadInPlace(*inMemory, bounds) : source.Load(image, bounds))) {
    return false;
  }
  return ConvertAndSave(source, output.get());
}

std::unique_ptr<char[]> WideToAnsi(const char16_t* text) {
  try {
    const std::string narrow = os::Utf16ToUtf8(text != nullptr ? text : u"");
    std::unique_ptr<char[]> copy(new (std::nothrow) char[narrow.size() + 1]);
    if (copy) std::memcpy(copy.get(), narrow.c_str(), narrow.size() + 1);
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
