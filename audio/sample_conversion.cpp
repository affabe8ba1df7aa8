#include "audio/sample_conversion.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "audio/pcm_samples.h"
#include "texts/messages.h"

namespace {

// Frames decoded, and frames resampled, per step: small enough to stay in
// cache, large enough that the cost of each call does not show.
constexpr std::size_t kBlockFrames = 16384;

// "16-bit 2-channel 48000 Hz PCM".
std::string Describe(std::uint16_t bits, std::uint16_t channels, std::uint32_t rate) {
  return std::to_string(bits) + "-bit " + std::to_string(channels) + "-channel " +
         std::to_string(rate) + " Hz PCM";
}

// Where the frames that a conversion reads lie in a loaded sound.
struct SourceFrames {
  const std::uint8_t* first = nullptr;  // the start frame, when held
  std::size_t held = 0;                 // frames held from there on
  bool moreBeyond = false;              // the sound goes on past them
};

// Feeds `resampler` the held frames of `source` and then silence, until
// `out` has its `outFrames` frames, shaped and rounded.  Silence past the
// end brings out the last frames; past held frames, where the sound goes on,
// it would change them, so the run fails there instead.
std::expected<void, std::string> Resample(os::Resampler& resampler, SourceFrames source,
                                          const os::PcmFormat& format, const SampleShaper& shaper,
                                          std::size_t outFrames, std::uint8_t* out) {
  std::vector<float> input(kBlockFrames);
  std::vector<float> output(kBlockFrames);
  std::span<const float> pending;  // decoded, not yet taken
  std::size_t written = 0;
  while (written < outFrames) {
    if (pending.empty()) {
      if (source.held != 0) {
        const std::size_t frames = std::min(source.held, kBlockFrames);
        DecodeMono(source.first, format, frames, input.data());
        source.first += frames * format.blockAlign;
        source.held -= frames;
        pending = std::span(input).first(frames);
      } else if (source.moreBeyond) {
        return std::unexpected("the output needs more of the source than was read");
      } else {
        std::ranges::fill(input, 0.0f);
        pending = input;
      }
    }
    const std::expected<os::ProcessedFrames, std::string> processed = resampler.Process(
        pending, std::span(output).first(std::min(kBlockFrames, outFrames - written)));
    if (!processed) return std::unexpected(processed.error());
    if (processed->inputUsed == 0 && processed->outputMade == 0) {
      return std::unexpected("the resampler took no input and gave no output");
    }
    pending = pending.subspan(processed->inputUsed);
    const std::span<float> made = std::span(output).first(processed->outputMade);
    if (shaper) shaper(made, written, outFrames);
    EncodeSigned16(made.data(), made.size(), out + 2 * written);
    written += made.size();
  }
  return {};
}

// "16-bit 2-channel 48000 Hz PCM to 16-bit 1-channel 32000 Hz PCM".
std::string DescribeConversion(const os::PcmFormat& format, std::uint32_t outputRate) {
  return Describe(format.bitsPerSample, format.channels, format.sampleRate) + " to " +
         Describe(16, 1, outputRate);
}

}  // namespace

std::expected<std::unique_ptr<os::Resampler>, ConversionFailure> StartConversion(
    const os::PcmFormat& format, std::uint32_t outputRate, os::ResamplerFactory& resamplers,
    const std::u16string& subject) {
  const std::string what = DescribeConversion(format, outputRate);
  if (!IsDecodable(format)) {
    return std::unexpected(FailureBox(
        texts::kCannotStartConversion,
        {.subject = subject, .step = "sample format", .reason = "no conversion from " + what}));
  }
  std::expected<std::unique_ptr<os::Resampler>, std::string> resampler = resamplers.Create(
      {.inputRate = format.sampleRate, .outputRate = outputRate, .channels = 1});
  if (!resampler) {
    return std::unexpected(FailureBox(texts::kCannotStartConversion,
                                      {.subject = subject,
                                       .step = "create resampler",
                                       .reason = what + ": " + resampler.error()}));
  }
  return std::move(*resampler);
}

std::expected<std::vector<std::uint8_t>, ConversionFailure> ConvertSamples(
    const PcmData& source, const SampleConversion& conversion,
    os::ResamplerFactory& resamplers, const std::u16string& subject) {
  const auto fail = [&](std::u16string_view text, std::string step, std::string reason) {
    return std::unexpected(FailureBox(
        text, {.subject = subject, .step = std::move(step), .reason = std::move(reason)}));
  };
  const os::PcmFormat& format = source.format;
  const std::string what = DescribeConversion(format, conversion.sampleRate);
  std::expected<std::unique_ptr<os::Resampler>, ConversionFailure> resampler =
      StartConversion(format, conversion.sampleRate, resamplers, subject);
  if (!resampler) return std::unexpected(std::move(resampler.error()));
  const os::ResamplerSpec spec{
      .inputRate = format.sampleRate, .outputRate = conversion.sampleRate, .channels = 1};

  const std::size_t blockAlign = format.blockAlign;
  const std::uint64_t fullFrames = source.fullSampleBytes / blockAlign;
  const std::uint64_t start = std::min(conversion.startFrame, fullFrames);
  const std::optional<std::uint64_t> length = os::ResampledLength(spec, fullFrames - start);
  if (!length || *length > SIZE_MAX / 2) {
    return fail(texts::kCannotRunConversion, "length",
                std::to_string(source.fullSampleBytes - start * blockAlign) +
                    " bytes of samples are too many");
  }
  const auto outFrames = static_cast<std::size_t>(
      std::min<std::uint64_t>(*length, conversion.byteLimit / 2 + conversion.byteLimit % 2));
  std::vector<std::uint8_t> out;
  try {
    out.assign(2 * outFrames, 0);
  } catch (const std::bad_alloc&) {
    return std::unexpected(FailureBox(
        texts::kOutOfMemory,
        {.subject = subject,
         .reason = "no memory for " + std::to_string(2 * outFrames) + " converted bytes"}));
  }

  // The loaded samples begin at byte heldFrom of the sound, never past the start.
  const std::size_t skip = static_cast<std::size_t>(start * blockAlign);
  const std::size_t skipHeld =
      std::min(skip - std::min(skip, source.heldFrom), source.samples.size());
  const std::size_t held = (source.samples.size() - skipHeld) / blockAlign;
  // Past silentFrom the sound is silence, which the resampler is fed anyway.
  const std::uint64_t soundingFrames =
      source.silentFrom ? std::min<std::uint64_t>(*source.silentFrom / blockAlign, fullFrames)
                        : fullFrames;
  const SourceFrames frames{.first = source.samples.data() + skipHeld,
                            .held = held,
                            .moreBeyond = soundingFrames > start + held};
  const std::expected<void, std::string> resampled =
      Resample(**resampler, frames, format, conversion.shaper, outFrames, out.data());
  if (!resampled) {
    return fail(texts::kCannotRunConversion, "resample", what + ": " + resampled.error());
  }
  return out;
}
