// Converts all the samples of a loaded PcmData into another PCM format, in
// one call, through the format conversion service
// (os::Service<os::FormatConverter>).
//
// One converter serves one conversion: once its stream is open it stays open
// until the converter is destroyed, and a further Convert() is refused.
// Every failure shows its own message box (caption "ERROR", no owner window).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/pcm_data.h"
#include "os/sound/format_converter.h"

class PcmConverter {
 public:
  PcmConverter();
  virtual ~PcmConverter();
  PcmConverter(const PcmConverter&) = delete;
  PcmConverter& operator=(const PcmConverter&) = delete;

  // Converts `source` into the format that `destination`'s format record
  // requests.  On success the destination holds the converted samples, cut
  // after `maxDestinationBytes` (rounded up to whole frames), and the
  // completed format, and is loaded.  The cut samples are the same bytes as
  // the start of the whole conversion.  The conversion begins
  // `skipSourceFrames` frames into the source (fewer than it has), and
  // `shaper`, when set, changes the converted samples before they are rounded.
  [[nodiscard]] bool Convert(const PcmData& source, PcmData& destination,
                             std::size_t maxDestinationBytes = SIZE_MAX,
                             std::size_t skipSourceFrames = 0,
                             const os::SampleShaper& shaper = {});

 private:
  os::WaveFormat sourceFormat_{};
  os::WaveFormat destinationFormat_{};
  std::unique_ptr<os::ConversionStream> stream_;  // null until opened
};
