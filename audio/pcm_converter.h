// Converts all the samples of a loaded PcmData into another PCM format, in
// one call, through a format conversion service.
//
// One converter serves one conversion: once its stream is open it stays open
// until the converter is destroyed, and a further Convert() is refused.
// Every failure is one box (caption "ERROR"), its detail about `subject`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "audio/conversion_failure.h"
#include "audio/pcm_data.h"
#include "os/sound/format_converter.h"

class PcmConverter {
 public:
  // `service` must outlive the converter.
  explicit PcmConverter(os::FormatConverter& service);
  virtual ~PcmConverter();
  PcmConverter(const PcmConverter&) = delete;
  PcmConverter& operator=(const PcmConverter&) = delete;

  // Converts `source` into the format that `destination`'s format requests.
  // On success the destination holds the converted samples, cut after
  // `maxDestinationBytes` (rounded up to whole frames), and the completed
  // format.  The cut samples are the same bytes as the start of the whole
  // conversion.  The conversion begins `skipSourceFrames` frames into the
  // source (fewer than it has), and `shaper`, when set, changes the
  // converted samples before they are rounded.
  [[nodiscard]] std::expected<void, ConversionFailure> Convert(
      const PcmData& source, PcmData& destination, const std::u16string& subject,
      std::size_t maxDestinationBytes = SIZE_MAX, std::size_t skipSourceFrames = 0,
      const os::SampleShaper& shaper = {});

 private:
  os::FormatConverter& service_;
  os::WaveFormat sourceFormat_{};
  os::WaveFormat destinationFormat_{};
  std::unique_ptr<os::ConversionStream> stream_;  // null until opened
};
