// The excerpt window's work on one input, timed as the window does it:
// the waveform's decoding (when its first peaks come, when it is complete)
// and, once it is complete, the render of the excerpt that ▶ hands to the
// audio sink, at several starts, with a fade-out and a loudness target.
//
//   excerpt_window_bench INPUT START-SECONDS...
//
// Prints "first_peaks SECONDS", "complete SECONDS", "kept yes|no", then
// "render START SECONDS" for each start, and "peak_memory BYTES".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/excerpt_window.h"
#include "audio/excerpt_rendering.h"
#include "audio/model_profile.h"
#include "convert/conversion.h"
#include "os/sound/media_reader_ffmpeg.h"
#include "os/sound/resampler_soxr.h"
#include "os/text/text_encoding.h"
#include "reading/waveform_overview.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: excerpt_window_bench INPUT START-SECONDS...\n");
    return 2;
  }
  os::SoxrResamplerFactory resamplers;
  os::FfmpegMediaReaderFactory mediaReaders;
  const SoundLibraries libraries{.resamplers = resamplers, .mediaReaders = mediaReaders};
  const std::filesystem::path input(argv[1]);

  const Clock::time_point opened = Clock::now();
  std::optional<double> firstPeaks;
  const ModelProfile profile = LookupModelProfile(u"KM520S");
  const std::expected<WaveformSource, ConversionFailure> source = DecodeWaveform(
      {.input = input,
       .outputRate = profile.sampleRate,
       .keepBudget = kPreviewKeepBudget,
       .cancelled = [] { return false; },
       .peaks =
           [&](double, std::span<const PeakPair>, double) {
             if (!firstPeaks) firstPeaks = SecondsSince(opened);
           }},
      libraries);
  const double complete = SecondsSince(opened);
  if (!source) {
    std::fprintf(stderr, "excerpt_window_bench: %s cannot be decoded\n", argv[1]);
    return 1;
  }
  std::printf("first_peaks %.4f\ncomplete %.4f\nkept %s\n", firstPeaks.value_or(complete),
              complete, source->pcm ? "yes" : "no");

  for (int i = 2; i < argc; ++i) {
    const ConversionRequest request{
        .input = input,
        .output = StandardOutput{},
        .profile = profile,
        .kind = SoundKind::kUserSound,
        .excerpt = {.startSeconds = std::atof(argv[i]), .fadeOutSeconds = 2.0, .loudness = -14.0},
        .reporter = {}};
    // What the window does for ▶: from the input it kept, else from the file.
    const Clock::time_point pressed = Clock::now();
    const bool rendered =
        source->pcm ? RenderExcerpt(*source->pcm, TargetOf(request), resamplers,
                                    os::PathToUtf16(input.native()))
                          .has_value()
                    : RenderRequest(request, libraries).has_value();
    if (!rendered) {
      std::fprintf(stderr, "excerpt_window_bench: no render at %s s\n", argv[i]);
      return 1;
    }
    std::printf("render %s %.4f\n", argv[i], SecondsSince(pressed));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak_memory %ld\n", usage.ru_maxrss * 1024L);
  return 0;
}
