#include "audio/conversion_routines.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <spanstream>
#include <system_error>

#include "audio/excerpt.h"
#include "audio/loudness.h"
#include "audio/model_profile.h"
#include "audio/pcm_converter.h"
#include "audio/pcm_data.h"
#include "audio/wave_stream.h"
#include "os/service.h"
#include "os/sound/format_converter.h"
#include "os/text/text_encoding.h"
#include "progress/conversion_progress.h"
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

// Converts the excerpt that g_excerpt chooses into `destination`, shaped as
// it asks.  With the defaults, one plain conversion of the source's start.
// An excerpt without a single output frame is refused: an empty sound file
// on the card would pass for a good one.
bool ConvertExcerpt(const PcmData& source, PcmData& destination) {
  const os::WaveFormat& format = source.Format();
  const std::uint64_t start = ExcerptStartFrame(format.samplesPerSec);
  const std::uint64_t sourceFrames =
      format.blockAlign != 0 ? source.FullSampleBytes() / format.blockAlign : 0;
  // A source without audio says so below, once its format has passed.
  if (start != 0 && start >= sourceFrames && sourceFrames != 0) {
    os::NoteFailure("start", "the start " + DescribeTime(g_excerpt.startSeconds) +
                                 " lies at or after the end of the input at " +
                                 DescribeTime(static_cast<double>(sourceFrames) /
                                              format.samplesPerSec));
    return false;
  }
  const bool shaped = g_excerpt.fadeInSeconds > 0.0 || g_excerpt.fadeOutSeconds > 0.0 ||
                      g_excerpt.loudness.has_value();
  const std::uint32_t rate = destination.Format().samplesPerSec;
  const os::WaveFormat requested = destination.Format();
  // Each render converts the excerpt afresh, from the source in memory.
  const auto render = [&](double gain) {
    destination.SetFormat(requested);
    PcmConverter converter;
    return converter.Convert(source, destination, OutputLimit(), start,
                             shaped ? ExcerptShaper(g_excerpt, rate, gain) : os::SampleShaper());
  };
  if (!render(1.0)) return false;
  if (destination.Samples().empty()) {
    const std::string what =
        start != 0 ? "the excerpt from " + DescribeTime(g_excerpt.startSeconds) : "the input";
    os::NoteFailure("", sourceFrames == 0 ? "no audio"
                                          : "no audio: " + what + " is shorter than one sample at " +
                                                std::to_string(rate) + " Hz");
    return false;
  }
  if (!shaped) return true;
  const double excerptSeconds =
      static_cast<double>(destination.Samples().size() / destination.Format().blockAlign) / rate;
  for (const double fade : {g_excerpt.fadeInSeconds, g_excerpt.fadeOutSeconds}) {
    if (fade > excerptSeconds) {
      os::NoteFailure("fade", "a fade of " + DescribeTime(fade) +
                                  " is longer than the excerpt of " +
                                  DescribeTime(excerptSeconds));
      return false;
    }
  }
  if (!g_excerpt.loudness) return true;

  const std::expected<LoudnessOutcome, std::string> outcome = BringToLoudness(
      *g_excerpt.loudness, rate, destination.Samples(),
      [&](double gainDb) -> std::optional<std::span<const std::uint8_t>> {
        if (!render(std::pow(10.0, gainDb / 20.0))) return std::nullopt;
        return destination.Samples();
      });
  if (!outcome) {
    if (!outcome.error().empty()) os::NoteFailure("loudness", outcome.error());
    return false;
  }
  progress::BeforeLine(progress::Stream::kStandardError);
  std::fprintf(stderr, "%s\n", DescribeLoudness(*outcome).c_str());
  return true;
}

// Converts a loaded source to the target format, only as far as the output
// limit, and saves it at `outputPath` (UTF-8).
bool ConvertAndSave(const PcmData& source, const char* outputPath) {
  PcmData destination;
  destination.SetFormat(TargetFormat(source.Format()));
  destination.SetModelName(g_modelName);
  progress::Report(progress::Step::kConverting, 0.0);
  if (!ConvertExcerpt(source, destination)) return false;
  progress::Report(progress::Step::kWriting, 0.0);
  const bool saved = destination.Save(outputPath);
  progress::Report(progress::Step::kWriting, 1.0);
  return saved;
}

}  // namespace

std::uint64_t SourceBytesForOutput(const os::WaveFormat& source) {
  std::uint64_t frames = os::Service<os::FormatConverter>::Get().SourceFramesNeeded(
      source, TargetFormat(source), (OutputLimit() + 1) / 2);
  // The excerpt's start moves what is read, never past the end of a count.
  const std::uint64_t start = ExcerptStartFrame(source.samplesPerSec);
  if (frames > UINT64_MAX - start) return UINT64_MAX;
  frames += start;
  if (source.blockAlign != 0 && frames > UINT64_MAX / source.blockAlign) return UINT64_MAX;
  return frames * source.blockAlign;
}

std::uint64_t SourceBytesBeforeExcerpt(const os::WaveFormat& source) {
  // The conversion starts afresh at the excerpt's first frame: nothing
  // before it is looked at.
  const std::uint64_t start = ExcerptStartFrame(source.samplesPerSec);
  if (source.blockAlign != 0 && start > UINT64_MAX / source.blockAlign) return UINT64_MAX;
  return start * source.blockAlign;
}

SampleBounds OutputSampleBounds(std::uint64_t leftOut, std::uint64_t leftBefore) {
  return {.keep = SourceBytesForOutput,
          .skip = SourceBytesBeforeExcerpt,
          .leftOut = leftOut,
          .leftBefore = leftBefore};
}

bool ConvertWavFile(os::OwnerWindow* owner, const std::u16string& inputPath,
                    const std::u16string& outputPath) {
  const std::unique_ptr<char[]> input = WideToAnsi(inputPath.c_str());
  if (!input) {
    os::ShowError(texts::kNoInputFileName, owner, {.reason = "the path cannot be made into a file name"});
    return false;
  }
  const std::unique_ptr<char[]> output = WideToAnsi(outputPath.c_str());
  if (!output) {
    os::ShowError(texts::kNoOutputFileName, owner, {.reason = "the path cannot be made into a file name"});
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
    progress::Report(progress::Step::kReading, 0.0);
    // A FIFO cannot be sought: it is read forward, once.
    if (file.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in) == std::streampos(-1)) {
      return ConvertWaveStream(file, outputPath);
    }
    if (!source.Load(file, OutputSampleBounds())) return false;
  }  // the input file is closed before the conversion starts
  return ConvertAndSave(source, output.get());
}

bool ConvertWaveImage(std::istream& image, const std::u16string& outputPath,
                      std::uint64_t audioLeftOut, std::uint64_t audioLeftBefore) {
  const std::unique_ptr<char[]> output = WideToAnsi(outputPath.c_str());
  if (!output) return false;
  PcmData source;
  // An image that already lies in memory is read where it lies: a copy of its
  // samples would double the memory of a long song.
  auto* inMemory = dynamic_cast<std::ispanstream*>(&image);
  const SampleBounds bounds = OutputSampleBounds(audioLeftOut, audioLeftBefore);
  if (!(inMemory != nullptr ? source.LoadInPlace(*inMemory, bounds) : source.Load(image, bounds))) {
    return false;
  }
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
