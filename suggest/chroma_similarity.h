// How alike two stretches of a song sound in harmony: the chroma of each
// unit (a beat or a bar) made comparable, and the similarity of two
// phrases of units at the best of the twelve transpositions, so that a
// chorus sung a step higher still matches (Müller and Clausen's
// transposition-invariant self-similarity).
#pragma once

#include <cstddef>
#include <vector>

#include "suggest/song_features.h"

namespace suggest {

// The chroma of a unit as shares of its whole, log-compressed (Müller's
// CLP features), so that a quiet note still counts beside a loud one; all
// zero for a silent unit (a zero `sum`).
[[nodiscard]] Chroma CompressedChroma(const Chroma& sum);

// `chroma` of unit length; all zero stays all zero.
[[nodiscard]] Chroma UnitLength(Chroma chroma);

// Makes the compressed chroma of a song's units comparable: less the
// song's mean and of unit length, so that their dot product is a
// correlation; silent units stay all zero.
void MakeComparable(std::vector<Chroma>& units);

[[nodiscard]] float Similarity(const Chroma& a, const Chroma& b);

// The mean similarity of units [first, first + length) with [second,
// second + length), the later ones transposed alike by whichever of the
// twelve steps matches best; both phrases lie within `units`.
[[nodiscard]] float PhraseSimilarity(const std::vector<Chroma>& units, std::size_t first,
                                     std::size_t second, std::size_t length);

}  // namespace suggest
