#include "os/sound/format_converter_soxr.h"

#include <soxr.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "os/sound/format_converter_samples.h"

namespace os {
namespace {

// Floating-point samples per block buffer: small enough to stay in cache,
// large enough that the per-call cost of the resampler does not show.
constexpr std::size_t kBlockSamples = 16384;

// How far past the frames it covers the resampler's filter may read, in
// fractions of a second of source: 1/4 s, many times what its high-quality
// filters need even at the largest ratios.
constexpr std::uint32_t kLookAheadDivisor = 4;

// Frames per block: the block buffers hold kBlockSamples samples.
std::size_t BlockFrames(const WaveFormat& source, const WaveFormat& destination) {
  return std::max<std::size_t>(
      1, kBlockSamples / std::max<std::size_t>({1, source.channels, destination.channels}));
}

bool IsConvertibleSource(const WaveFormat& format) {
  if (format.formatTag != kWaveFormatPcm || format.channels == 0 ||
      format.samplesPerSec == 0) {
    return false;
  }
  switch (format.bitsPerSample) {
    case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  return format.blockAlign == format.channels * (format.bitsPerSample / 8);
}

bool IsConvertibleRequest(const WaveFormat& source, const WaveFormat& requested) {
  return requested.formatTag == kWaveFormatPcm &&
         (requested.bitsPerSample == 8 || requested.bitsPerSample == 16) &&
         (requested.channels == 1 || requested.channels == source.channels) &&
         requested.samplesPerSec != 0;
}

// Sets block alignment and average bytes per second from the other fields;
// false when either does not fit its field.
bool CompleteFormat(WaveFormat& format) {
  const std::uint32_t blockAlign = format.channels * (format.bitsPerSample / 8u);
  const std::uint64_t bytesPerSec = std::uint64_t{format.samplesPerSec} * blockAlign;
  if (blockAlign > std::numeric_limits<std::uint16_t>::max() ||
      bytesPerSec > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  format.blockAlign = static_cast<std::uint16_t>(blockAlign);
  format.avgBytesPerSec = static_cast<std::uint32_t>(bytesPerSec);
  return true;
}

struct SoxrDeleter {
  void operator()(soxr* resampler) const { soxr_delete(resampler); }
};
using SoxrHandle = std::unique_ptr<soxr, SoxrDeleter>;

class SoxrConversionStream final : public ConversionStream {
 public:
  // `resampler` is null when the two rates are equal.
  SoxrConversionStream(const WaveFormat& source, const WaveFormat& destination,
                       SoxrHandle resampler)
      : source_(source),
        destination_(destination),
        resampler_(std::move(resampler)),
        mixDown_(destination.channels != source.channels),
        blockFrames_(BlockFrames(source, destination)),
        input_(blockFrames_ * destination.channels),
        output_(blockFrames_ * destination.channels) {}

  bool Size(std::size_t sourceBytes, std::size_t& destinationBytes) override {
    const std::uint64_t frames = sourceBytes / source_.blockAlign;
    const std::uint64_t sourceRate = source_.samplesPerSec;
    const std::uint64_t destinationRate = destination_.samplesPerSec;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    if (frames > (kMax - sourceRate) / destinationRate) return false;
    // Rounded to nearest, halves up: exactly the frames Convert writes.
    const std::uint64_t outFrames = (frames * destinationRate + sourceRate / 2) / sourceRate;
    if (outFrames > std::numeric_limits<std::size_t>::max() / destination_.blockAlign) {
      return false;
    }
    destinationBytes = static_cast<std::size_t>(outFrames * destination_.blockAlign);
    return true;
  }

  bool PrepareHeader(ConversionHeader& header) override {
    if (header.prepared || (header.source == nullptr && header.sourceLength != 0) ||
        (header.destination == nullptr && header.destinationLength != 0)) {
      return false;
    }
    header.prepared = true;
    header.sourceLengthUsed = 0;
    header.destinationLengthUsed = 0;
    return true;
  }

  bool Convert(ConversionHeader& header) override {
    const std::size_t fullLength = std::max(header.sourceFullLength, header.sourceLength);
    std::size_t needed = 0;
    if (!header.prepared || !Size(fullLength, needed)) return false;
    const std::size_t blockAlign = destination_.blockAlign;
    if (header.destinationLimit < needed) {
      needed = (header.destinationLimit / blockAlign +
                (header.destinationLimit % blockAlign != 0)) * blockAlign;
    }
    if (header.destinationLength < needed) return false;
    const std::size_t frames = header.sourceLength / source_.blockAlign;
    const std::size_t outFrames = needed / blockAlign;
    next_ = header.source;
    framesLeft_ = frames;
    framesBeyond_ = fullLength / source_.blockAlign - frames;
    shaper_ = &header.shaper;
    const bool complete = resampler_ ? Resample(header.destination, outFrames)
                                     : CopyFrames(header.destination, outFrames);
    if (!complete) return false;
    header.sourceLengthUsed = (frames - framesLeft_) * source_.blockAlign;
    header.destinationLengthUsed = needed;
    return true;
  }

  void UnprepareHeader(ConversionHeader& header) override { header.prepared = false; }

 private:
  // Decodes up to `count` frames from the source position into `input_` and
  // moves past them.  Returns the number decoded.
  std::size_t DecodeNext(std::size_t count) {
    const std::size_t frames = std::min({count, framesLeft_, blockFrames_});
    samples::DecodeToFloat(next_, source_, frames, mixDown_, input_.data());
    next_ += frames * source_.blockAlign;
    framesLeft_ -= frames;
    return frames;
  }

  // The resampler's input function: the next block of the source, then
  // silence for as long as the resampler asks.  Past the end it needs input
  // to fill its filter for the last frames; giving it silence instead of
  // ending the input makes it deliver exactly the frames that Size() counts,
  // however it would round the length itself.
  // When the buffer ends before the source does, the resampler is told that
  // the input has ended and the conversion counts as failed: silence there
  // would change the result.
  static std::size_t SupplyInput(void* state, soxr_in_t* data, std::size_t requested) {
    auto& self = *static_cast<SoxrConversionStream*>(state);
    *data = self.input_.data();
    if (self.framesLeft_ != 0) return self.DecodeNext(requested);
    if (self.framesBeyond_ != 0) {
      self.ranOut_ = true;
      return 0;
    }
    const std::size_t frames = std::min(requested, self.blockFrames_);
    std::fill_n(self.input_.begin(), frames * self.destination_.channels, 0.0f);
    return frames;
  }

  void Shape(float* samples, std::size_t firstFrame, std::size_t frames, std::size_t total) {
    if (*shaper_) (*shaper_)(samples, destination_.channels, firstFrame, frames, total);
  }

  // Copies the first `outFrames` frames of the source into `out`.
  bool CopyFrames(std::uint8_t* out, std::size_t outFrames) {
    if (outFrames > framesLeft_) return false;
    const std::size_t total = outFrames;
    std::size_t written = 0;
    while (outFrames != 0) {
      const std::size_t frames = DecodeNext(std::min(blockFrames_, outFrames));
      Shape(input_.data(), written, frames, total);
      written += frames;
      outFrames -= frames;
      samples::EncodeFromFloat(input_.data(), frames * destination_.channels,
                               destination_.bitsPerSample, out);
      out += frames * destination_.blockAlign;
    }
    return true;
  }

  // Pulls exactly `outFrames` frames through the resampler into `out`.
  bool Resample(std::uint8_t* out, std::size_t outFrames) {
    soxr* resampler = resampler_.get();
    if (used_ && soxr_clear(resampler) != nullptr) return false;
    used_ = true;
    ranOut_ = false;
    if (soxr_set_input_fn(resampler, &SupplyInput, this, blockFrames_) != nullptr) {
      return false;
    }
    std::size_t written = 0;
    while (written < outFrames) {
      const std::size_t wanted = std::min(blockFrames_, outFrames - written);
      const std::size_t got = soxr_output(resampler, output_.data(), wanted);
      if (got == 0) break;  // failed: the input never ends
      Shape(output_.data(), written, got, outFrames);
      samples::EncodeFromFloat(output_.data(), got * destination_.channels,
                               destination_.bitsPerSample,
                               out + written * destination_.blockAlign);
      written += got;
    }
    if (soxr_error(resampler) != nullptr) return false;
    return !ranOut_ && written == outFrames;
  }

  const WaveFormat source_;
  const WaveFormat destination_;
  const SoxrHandle resampler_;
  const bool mixDown_;
  const std::size_t blockFrames_;
  std::vector<float> input_;   // one decoded block, destination channels
  std::vector<float> output_;  // one resampled block, destination channels
  const std::uint8_t* next_ = nullptr;  // the source frame to decode next
  std::size_t framesLeft_ = 0;          // source frames not yet decoded
  std::size_t framesBeyond_ = 0;        // source frames past the buffer
  bool ranOut_ = false;                 // the resampler wanted frames past the buffer
  bool used_ = false;                   // the resampler has run once
  const SampleShaper* shaper_ = nullptr;  // the running conversion's
};

SoxrHandle CreateResampler(const WaveFormat& source, const WaveFormat& destination) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  SoxrHandle resampler(soxr_create(source.samplesPerSec, destination.samplesPerSec,
                                   destination.channels, &error, &io, &quality, &runtime));
  if (error != nullptr) return nullptr;
  return resampler;
}

}  // namespace

bool SoxrFormatConverter::SuggestFormat(const WaveFormat& source,
                                        WaveFormat& destination) {
  if (!IsConvertibleSource(source) || !IsConvertibleRequest(source, destination)) {
    return false;
  }
  WaveFormat completed = destination;
  if (!CompleteFormat(completed)) return false;
  destination = completed;
  return true;
}

std::uint64_t SoxrFormatConverter::SourceFramesNeeded(const WaveFormat& source,
                                                      const WaveFormat& destination,
                                                      std::uint64_t destinationFrames) {
  if (source.samplesPerSec == destination.samplesPerSec || destination.samplesPerSec == 0) {
    return destinationFrames;
  }
  // The frames that the output covers, then the look-ahead: the resampler
  // reads its input a block at a time (BlockFrames), and its filter reaches
  // ahead by well under kLookAheadDivisor-th of a second at every ratio.
  const std::uint64_t covered =
      (destinationFrames * source.samplesPerSec + destination.samplesPerSec - 1) /
      destination.samplesPerSec;
  const std::uint64_t block = BlockFrames(source, destination);
  return covered + 2 * block + source.samplesPerSec / kLookAheadDivisor;
}

std::unique_ptr<ConversionStream> SoxrFormatConverter::OpenStream(
    const WaveFormat& source, const WaveFormat& destination) {
  WaveFormat completed = destination;
  if (!IsConvertibleSource(source) || !IsConvertibleRequest(source, destination) ||
      !CompleteFormat(completed) || completed.blockAlign != destination.blockAlign ||
      completed.avgBytesPerSec != destination.avgBytesPerSec) {
    return nullptr;
  }
  SoxrHandle resampler;
  if (source.samplesPerSec != destination.samplesPerSec) {
    resampler = CreateResampler(source, destination);
    if (!resampler) return nullptr;
  }
  return std::make_unique<SoxrConversionStream>(source, destination, std::move(resampler));
}

}  // namespace os
