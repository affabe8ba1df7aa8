// What the fuzz targets of the conversion leave out.
//
// The conversion holds the whole converted sound in memory, however much of
// it is written, so a short file that declares a very low sample rate asks
// for gigabytes (a 64 KB file at 1 Hz makes 5.7 GB at 44.1 kHz).  That cost
// is known and measured elsewhere; here it would only stop the search at the
// first such input, so conversions larger than this are skipped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/sound/format_converter.h"

namespace fuzz {

inline constexpr std::uint64_t kMostConvertedBytes = 2u << 20;

// The bytes that converting `sourceBytes` of `source` into 16-bit mono at
// `rate` makes: whole source frames, rounded to the nearest destination
// frame, halves up.  0 for a format without frames.
inline std::uint64_t ConvertedBytes(const os::WaveFormat& source, std::size_t sourceBytes,
                                    std::uint32_t rate) {
  if (source.blockAlign == 0 || source.samplesPerSec == 0) return 0;
  const std::uint64_t frames = sourceBytes / source.blockAlign;
  const unsigned __int128 scaled =
      static_cast<unsigned __int128>(frames) * rate + source.samplesPerSec / 2;
  return static_cast<std::uint64_t>(scaled / source.samplesPerSec) * 2;
}

}  // namespace fuzz
