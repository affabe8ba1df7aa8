#include "audio/pcm_converter.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "os/message_boxes/message_boxes.h"
#include "os/service.h"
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

// Shows `text` for a failed step of the conversion.  The reason that the
// format converter noted, if any, says more than ours.
void ShowConversionError(std::u16string_view text, const char* step, std::string reason) {
  if (std::optional<os::MessageDetail> noted = os::TakeNotedFailure()) {
    os::ShowError(text, nullptr, std::move(*noted));
    return;
  }
  os::ShowError(text, nullptr, {.step = step, .reason = std::move(reason)});
}

}  // namespace

PcmConverter::PcmConverter() = default;
PcmConverter::~PcmConverter() = default;

bool PcmConverter::Convert(const PcmData& source, PcmData& destination,
                           std::size_t maxDestinationBytes, std::size_t skipSourceFrames,
                           const os::SampleShaper& shaper) {
  if (stream_) {
    os::ShowError(texts::kConverterInUse);
    return false;
  }
  sourceFormat_ = source.Format();
  destinationFormat_ = destination.Format();

  os::FormatConverter& service = os::Service<os::FormatConverter>::Get();
  const std::string conversion = Describe(sourceFormat_) + " to " + Describe(destinationFormat_);
  if (!service.SuggestFormat(sourceFormat_, destinationFormat_)) {
    ShowConversionError(texts::kCannotStartConversion, "suggest format",
                        "no conversion from " + conversion);
    return false;
  }
  stream_ = service.OpenStream(sourceFormat_, destinationFormat_);
  if (!stream_) {
    ShowConversionError(texts::kCannotStartConversion, "open stream", conversion);
    return false;
  }
  const std::size_t skip =
      std::min(skipSourceFrames * sourceFormat_.blockAlign, source.FullSampleBytes());
  // The source holds its samples from HeldFrom() on, never past the skip.
  const std::size_t skipHeld = skip - std::min(skip, source.HeldFrom());
  const std::span<const std::uint8_t> sourceSamples =
      source.Samples().subspan(std::min(skipHeld, source.Samples().size()));
  const std::size_t fullLength = source.FullSampleBytes() - skip;
  std::size_t estimate = 0;
  if (!stream_->Size(fullLength, estimate)) {
    ShowConversionError(texts::kCannotRunConversion, "size",
                        std::to_string(fullLength) + " bytes of samples are too many");
    return false;
  }
  // Room for the whole result, or for the frames up to the cut.
  const std::size_t frame = destinationFormat_.blockAlign != 0 ? destinationFormat_.blockAlign : 1;
  if (maxDestinationBytes < estimate) {
    estimate = std::min(estimate, (maxDestinationBytes + frame - 1) / frame * frame);
  }
  try {
    destination.samples_.assign(estimate, 0);
  } catch (const std::bad_alloc&) {
    os::ShowError(texts::kOutOfMemory, nullptr,
                  {.reason = "no memory for " + std::to_string(estimate) + " converted bytes"});
    return false;
  }

  os::ConversionHeader header;
  header.source = sourceSamples.data();
  header.sourceLength = sourceSamples.size();
  header.sourceFullLength = fullLength;
  header.destination = destination.samples_.data();
  header.destinationLength = destination.samples_.size();
  header.destinationLimit = maxDestinationBytes;
  header.shaper = shaper;
  if (!stream_->PrepareHeader(header)) {
    ShowConversionError(texts::kCannotRunConversion, "prepare", conversion);
    return false;
  }
  const bool converted = stream_->Convert(header);
  stream_->UnprepareHeader(header);
  if (!converted) {
    ShowConversionError(texts::kCannotRunConversion, "convert", conversion);
    return false;
  }

  destination.loaded_ = true;
  destination.format_ = destinationFormat_;
  return true;
}
