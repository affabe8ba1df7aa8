/*
 * Converts a loaded sound into another PCM format in one pass through a stream that the service
 * opens. It refuses a second use, checks that the service can convert at all, skips the requested
 * source frames, sizes the destination (capped at the cut), then prepares, runs and unprepares one
 * header. Every failure returns one box about `subject`. On success the destination's format and
 * lengths describe only what was converted.
 */
#include "audio/pcm_converter.h"

#include <algorithm>
#include <new>
#include <string>

#include "texts/messages.h"

namespace {

// "16-bit 2-channel 48000 Hz PCM", or the format tag when it is no PCM.
std::string Describe(const os::WaveFormat& format) {
  std::string text = std::to_string(format.bitsPerSample) + "-bit " +
                     std::to_string(format.channels) + "-channel " +
                     std::to_string(format.samplesPerSec) + " Hz ";
  return text + (format.formatTag == os::kWaveFormatPcm
                     ? "PCM"
                     : "format " + std::to_string(format.formatTag));
}

}  // namespace

PcmConverter::PcmConverter(os::FormatConverter& service) : service_(service) {}
PcmConverter::~PcmConverter() = default;

std::expected<void, ConversionFailure> PcmConverter::Convert(
    const PcmData& source, PcmData& destination, const std::u16string& subject,
    std::size_t maxDestinationBytes, std::size_t skipSourceFrames,
    const os::SampleShaper& shaper) {
  const auto fail = [&](std::u16string_view text, std::string step, std::string reason) {
    return std::unexpected(
        FailureBox(text, {.subject = subject, .step = std::move(step), .reason = std::move(reason)}));
  };
  // A set stream means this converter has already opened one, so the call is refused before any
  // state changes.
  if (stream_) return fail(texts::kConverterInUse, "", "");
  sourceFormat_ = source.format;
  destinationFormat_ = destination.format;

  const std::string conversion = Describe(sourceFormat_) + " to " + Describe(destinationFormat_);
  if (!service_.SuggestFormat(sourceFormat_, destinationFormat_)) {
    return fail(texts::kCannotStartConversion, "suggest format", "no conversion from " + conversion);
  }
  stream_ = service_.OpenStream(sourceFormat_, destinationFormat_);
  if (!stream_) return fail(texts::kCannotStartConversion, "open stream", conversion);
  // Frames become bytes and are clamped to the sound's length: with 100 frames and a blockAlign of
  // 4, the skip is 400 bytes.
  const std::size_t skip =
      std::min(skipSourceFrames * sourceFormat_.blockAlign, source.fullSampleBytes);
  // The source holds its samples from heldFrom on, never past the skip.
  const std::size_t skipHeld = skip - std::min(skip, source.heldFrom);
  const std::span<const std::uint8_t> sourceSamples =
      std::span(source.samples).subspan(std::min(skipHeld, source.samples.size()));
  const std::size_t fullLength = source.fullSampleBytes - skip;
  std::size_t estimate = 0;
  if (!stream_->Size(fullLength, estimate)) {
    return fail(texts::kCannotRunConversion, "size",
                std::to_string(fullLength) + " bytes of samples are too many");
  }
  // Room for the whole result, or for the frames up to the cut.
  const std::size_t frame = destinationFormat_.blockAlign != 0 ? destinationFormat_.blockAlign : 1;
  if (maxDestinationBytes < estimate) {
    // Rounds the cap up to whole frames, and only shrinks the buffer: with a cap of 1001, frames
    // of 4 and an estimate of 5000, the buffer gets 1004 bytes.
    estimate = std::min(estimate, (maxDestinationBytes + frame - 1) / frame * frame);
  }
  try {
    destination.samples.assign(estimate, 0);
  } catch (const std::bad_alloc&) {
    return std::unexpected(FailureBox(
        texts::kOutOfMemory,
        {.subject = subject, .reason = "no memory for " + std::to_string(estimate) + " converted bytes"}));
  }

  os::ConversionHeader header;
  header.source = sourceSamples.data();
  header.sourceLength = sourceSamples.size();
  // This is the whole length after the skip, so it can exceed sourceLength when only part of the
  // sound is held.
  header.sourceFullLength = fullLength;
  header.destination = destination.samples.data();
  header.destinationLength = destination.samples.size();
  header.destinationLimit = maxDestinationBytes;
  header.shaper = shaper;
  if (!stream_->PrepareHeader(header)) return fail(texts::kCannotRunConversion, "prepare", conversion);
  const bool converted = stream_->Convert(header);
  // Unprepares whether or not the conversion succeeded, before any failure is returned.
  stream_->UnprepareHeader(header);
  if (!converted) return fail(texts::kCannotRunConversion, "convert", conversion);

  destination.format = destinationFormat_;
  // The result is held from its first byte, and its length is the buffer's current size.
  destination.heldFrom = 0;
  destination.fullSampleBytes = destination.samples.size();
  return {};
}
