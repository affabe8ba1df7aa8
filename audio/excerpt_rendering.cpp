/*
 * Converts a sound held in memory into the 16-bit mono bytes of the output file and works out how
 * much of a source a loader must keep. RenderExcerpt checks the excerpt's start against the
 * source's length, renders once at unit gain, and refuses an empty result or a fade longer than
 * what was rendered. When a loudness is set, BringToLoudness calls back into the same render
 * lambda with each gain it tries, so every trial converts afresh from the source. ConvertAndSave
 * wraps RenderExcerpt with progress steps and the save, and OutputSampleBounds gives a loader the
 * two byte counts as lambdas.
 */
#include "audio/excerpt_rendering.h"

#include <algorithm>
#include <cmath>
#include <expected>
#include <optional>
#include <vector>

#include "audio/excerpt.h"
#include "audio/loudness.h"
#include "audio/sample_conversion.h"

// With the defaults, one plain conversion of the source's start.  An
// excerpt without a single output frame is refused: an empty sound file on
// the card would pass for a good one.
std::expected<RenderedExcerpt, ConversionFailure> RenderExcerpt(const PcmData& source,
                                                                const ConversionTarget& target,
                                                                os::ResamplerFactory& resamplers,
                                                                const std::u16string& subject) {
  RenderedExcerpt result;
  std::vector<std::uint8_t>& destination = result.samples;
  const ExcerptOptions& excerpt = target.excerpt;
  const auto refuse = [&](std::string step, std::string reason) {
    return std::unexpected(FailureWithoutBox(
        {.subject = subject, .step = std::move(step), .reason = std::move(reason)}));
  };
  const os::PcmFormat& format = source.format;
  const std::uint64_t start = ExcerptStartFrame(excerpt, format.sampleRate);
  // Whole frames only; a blockAlign of 0 gives 0 frames, so the source counts as having no audio.
  // Example: 441000 bytes with blockAlign 4 is 110250 frames, 2.5 s at 44100 Hz.
  const std::uint64_t sourceFrames =
      format.blockAlign != 0 ? source.fullSampleBytes / format.blockAlign : 0;
  // A source without audio says so below, once its format has passed.
  if (start != 0 && start >= sourceFrames && sourceFrames != 0) {
    // Only a nonzero start into a source with frames is refused here: a start of 3 s is frame
    // 132300, at or past the 110250 frames above.
    return refuse("start", "the start " + DescribeTime(excerpt.startSeconds) +
                               " lies at or after the end of the input at " +
                               DescribeTime(static_cast<double>(sourceFrames) /
                                            format.sampleRate));
  }
  // An unshaped render passes an empty shaper, so no per-sample gain is applied.
  const bool shaped = excerpt.fadeInSeconds > 0.0 || excerpt.fadeOutSeconds > 0.0 ||
                      excerpt.loudness.has_value();
  const std::uint32_t rate = target.sampleRate;
  // Each render converts the excerpt afresh, from the source in memory.
  const auto render = [&](double gain) -> std::expected<void, ConversionFailure> {
    std::expected<std::vector<std::uint8_t>, ConversionFailure> rendered = ConvertSamples(
        source,
        {.sampleRate = rate,
         .byteLimit = target.byteLimit,
         .startFrame = start,
         .shaper = shaped ? ExcerptShaper(excerpt, rate, gain) : SampleShaper()},
        resamplers, subject);
    if (!rendered) return std::unexpected(std::move(rendered.error()));
    // destination refers to result.samples, so each render replaces what the result returns; the
    // last successful render is what is kept.
    destination = std::move(*rendered);
    return {};
  };
  if (std::expected<void, ConversionFailure> rendered = render(1.0); !rendered) {
    return std::unexpected(std::move(rendered.error()));
  }
  if (destination.empty()) {
    const std::string what =
        start != 0 ? "the excerpt from " + DescribeTime(excerpt.startSeconds) : "the input";
    // The step is left empty; a source with no frames gets the bare reason, and one too short for
    // a single output sample at the target rate gets the longer one.
    return refuse("", sourceFrames == 0 ? "no audio"
                                        : "no audio: " + what + " is shorter than one sample at " +
                                              std::to_string(rate) + " Hz");
  }
  if (!shaped) return result;
  // Two bytes per 16-bit mono sample: 32000 bytes at 16000 Hz is 1 s. The fades are checked
  // against this rendered length, which the byte limit may have cut.
  const double excerptSeconds = static_cast<double>(destination.size() / 2) / rate;
  for (const double fade : {excerpt.fadeInSeconds, excerpt.fadeOutSeconds}) {
    if (fade > excerptSeconds) {
      return refuse("fade", "a fade of " + DescribeTime(fade) + " is longer than the excerpt of " +
                                DescribeTime(excerptSeconds));
    }
  }
  if (!excerpt.loudness) return result;

  // Holds a conversion failure from a trial render, so that it is returned as it is rather than as
  // a loudness failure.
  std::optional<ConversionFailure> renderFailure;
  const std::expected<LoudnessOutcome, std::string> outcome = BringToLoudness(
      *excerpt.loudness, rate, destination,
      [&](double gainDb) -> std::optional<std::span<const std::uint8_t>> {
        // Decibels to a factor: -6 dB gives 10^(-0.3), about 0.501.
        std::expected<void, ConversionFailure> rendered = render(std::pow(10.0, gainDb / 20.0));
        if (!rendered) {
          renderFailure = std::move(rendered.error());
          return std::nullopt;
        }
        // The span views destination and stays valid only until the next render replaces it.
        return destination;
      });
  if (!outcome) {
    if (renderFailure) return std::unexpected(std::move(*renderFailure));
    return refuse("loudness", outcome.error());
  }
  result.loudness = *outcome;
  return result;
}

std::expected<void, ConversionFailure> ConvertAndSave(const PcmData& source,
                                                      const ConversionTarget& target,
                                                      const os::OutputDestination& output,
                                                      os::ResamplerFactory& resamplers,
                                                      const progress::Reporter& reporter,
                                                      const std::u16string& subject) {
  reporter.Progress(progress::Step::kConverting, 0.0);
  std::expected<RenderedExcerpt, ConversionFailure> rendered =
      RenderExcerpt(source, target, resamplers, subject);
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  if (rendered->loudness) reporter.Note(DescribeLoudness(*rendered->loudness));
  reporter.Progress(progress::Step::kWriting, 0.0);
  std::expected<void, ConversionFailure> saved = SaveRawOutput(rendered->samples, output, reporter);
  reporter.Progress(progress::Step::kWriting, 1.0);
  return saved;
}

std::uint64_t SourceBytesForOutput(const os::PcmFormat& source, const ConversionTarget& target,
                                   os::ResamplerFactory& resamplers) {
  // Output frames round an odd limit up: a byteLimit of 7 asks for 4 frames.
  std::uint64_t frames = resamplers.InputFramesNeeded(
      {.inputRate = source.sampleRate, .outputRate = target.sampleRate, .channels = 1},
      (target.byteLimit + 1) / 2);
  // The excerpt's start moves what is read, never past the end of a count.
  const std::uint64_t start = ExcerptStartFrame(target.excerpt, source.sampleRate);
  // Sums and products that would overflow saturate at UINT64_MAX.
  if (frames > UINT64_MAX - start) return UINT64_MAX;
  frames += start;
  // A blockAlign of 0 skips the check and gives 0 bytes.
  if (source.blockAlign != 0 && frames > UINT64_MAX / source.blockAlign) return UINT64_MAX;
  return frames * source.blockAlign;
}

std::uint64_t SourceBytesBeforeExcerpt(const os::PcmFormat& source,
                                       const ConversionTarget& target) {
  // The conversion starts afresh at the excerpt's first frame: nothing
  // before it is looked at.
  const std::uint64_t start = ExcerptStartFrame(target.excerpt, source.sampleRate);
  if (source.blockAlign != 0 && start > UINT64_MAX / source.blockAlign) return UINT64_MAX;
  return start * source.blockAlign;
}

SampleBounds OutputSampleBounds(const ConversionTarget& target, os::ResamplerFactory& resamplers,
                                std::uint64_t leftOut, std::uint64_t leftBefore) {
  // Both lambdas hold target and resamplers by reference, so those must outlive the returned
  // bounds.
  return {.keep = [&target, &resamplers](const os::PcmFormat& format) {
            return SourceBytesForOutput(format, target, resamplers);
          },
          .skip = [&target](const os::PcmFormat& format) {
            return SourceBytesBeforeExcerpt(format, target);
          },
          .leftOut = leftOut,
          .leftBefore = leftBefore};
}
