// Sections heard again: the repeated runs of beats in a song's
// beat-synchronous chroma, found along the lags of its self-similarity.
#pragma once

#include <cstddef>
#include <vector>

#include "suggest/song_features.h"

namespace suggest {

// One section heard twice: the units [first, first + length) sound like
// [second, second + length), second > first.  The two may overlap (a
// section played twice in a row, and more).
struct Repetition {
  std::size_t first = 0;
  std::size_t second = 0;
  std::size_t length = 0;
};

// The chroma of a beat as shares of its whole, log-compressed (Müller's
// CLP features), so that a quiet note still counts beside a loud one; all
// zero for a silent stretch.
[[nodiscard]] Chroma CompressedChroma(const Chroma& sum);

// Makes the compressed chroma of a song's units comparable: less the
// song's mean and of unit length, so that their dot product is a
// correlation; silent units stay all zero.
void MakeComparable(std::vector<Chroma>& units);

// The repetitions among `units` (comparable chroma, one per beat or group
// of beats), none shorter than `shortest` units.  Memory: a float for each
// pair of units.
[[nodiscard]] std::vector<Repetition> FindRepetitions(const std::vector<Chroma>& units,
                                                      std::size_t shortest);

}  // namespace suggest
