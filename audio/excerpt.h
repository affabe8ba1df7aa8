// The part of a song that a conversion writes and how it is shaped: where
// it starts, its fades, and the loudness it is brought to.  The defaults
// write the start of the song as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audio/sample_conversion.h"

struct ExcerptOptions {
  double startSeconds = 0.0;        // into the input
  double fadeInSeconds = 0.0;       // over the excerpt's first seconds
  double fadeOutSeconds = 0.0;      // over its last seconds; the last sample is 0
  std::optional<double> loudness;   // integrated loudness in LUFS; unset: as it is
};

// The source frame at which `excerpt` starts, at `sampleRate`.
[[nodiscard]] std::uint64_t ExcerptStartFrame(const ExcerptOptions& excerpt,
                                              std::uint32_t sampleRate);

// "1:05.250", "0:00.0000625": seconds as the user may write them, to the
// nanosecond (at least to the millisecond).  A time read from the command
// line prints exactly, so the text reads back as the same time.
[[nodiscard]] std::string DescribeTime(double seconds);

// The gain of the fades at `frame` of `totalFrames` at `sampleRate`:
// raised-cosine ramps, 0 at the first frame of a fade-in and at the last
// frame of a fade-out.
[[nodiscard]] double FadeGain(const ExcerptOptions& excerpt, std::uint32_t sampleRate,
                              std::size_t frame, std::size_t totalFrames);

// A shaper that applies the fades and `gain` (a factor).
[[nodiscard]] SampleShaper ExcerptShaper(const ExcerptOptions& excerpt, std::uint32_t sampleRate,
                                         double gain);
