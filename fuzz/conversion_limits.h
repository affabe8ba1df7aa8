// What the fuzz targets of the conversion leave out.
//
// The conversion holds the source frames that its output needs, and a
// "data" chunk that declares more bytes than the file holds counts the rest
// as silence.  A short file that declares a sample rate of megahertz and a
// chunk of gigabytes therefore asks for gigabytes of silence to resample.
// That cost is known; here it would only stop the search at the first such
// input, so conversions that would hold more source bytes than this are
// skipped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/sound/pcm_format.h"

namespace fuzz {

inline constexpr std::uint64_t kMostSourceBytes = 64u << 20;

// The bytes that converting `sourceBytes` of `source` into 16-bit mono at
// `rate` makes: whole source frames, rounded to the nearest destination
// frame, halves up.  0 for a format without frames.
inline std::uint64_t ConvertedBytes(const os::PcmFormat& source, std::uint64_t sourceBytes,
                                    std::uint32_t rate) {
  if (source.blockAlign == 0 || source.sampleRate == 0) return 0;
  const std::uint64_t frames = sourceBytes / source.blockAlign;
  const unsigned __int128 scaled =
      static_cast<unsigned __int128>(frames) * rate + source.sampleRate / 2;
  return static_cast<std::uint64_t>(scaled / source.sampleRate) * 2;
}

}  // namespace fuzz
