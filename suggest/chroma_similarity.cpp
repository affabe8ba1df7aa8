/*
 * Turns a unit's summed chroma into a log-compressed profile and scores how alike units or phrases
 * are by dot product. MakeComparable subtracts the mean of the sounding units and rescales each
 * with UnitLength, so that Similarity then acts as a correlation. PhraseSimilarity takes the best
 * of twelve rotations of the second phrase.
 */
#include "suggest/chroma_similarity.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace suggest {
namespace {

// Log compression of chroma shares (Müller's CLP features).
constexpr float kCompression = 100.0f;

}  // namespace

Chroma CompressedChroma(const Chroma& sum) {
  const float total = std::accumulate(sum.begin(), sum.end(), 0.0f);
  Chroma chroma{};
  // The negated test also returns all zero when the total is NaN.
  if (!(total > 0.0f)) return chroma;
  for (std::size_t i = 0; i < kPitchClasses; ++i) {
    // A pitch class holding half the total becomes log1p(50), about 3.93; an empty one stays 0.
    chroma[i] = std::log1p(kCompression * sum[i] / total);
  }
  return chroma;
}

Chroma UnitLength(Chroma chroma) {
  const float norm = std::sqrt(Similarity(chroma, chroma));
  if (!(norm > 1e-6f)) return Chroma{};
  for (float& value : chroma) value /= norm;
  return chroma;
}

void MakeComparable(std::vector<Chroma>& units) {
  // The song's own mean, its key above all, is common to every unit: what
  // tells units apart is how each differs from it.
  Chroma mean{};
  std::size_t sounding = 0;
  for (const Chroma& chroma : units) {
    // All-zero units are left out of the mean, and below they stay zero.
    if (chroma == Chroma{}) continue;
    for (std::size_t i = 0; i < kPitchClasses; ++i) mean[i] += chroma[i];
    ++sounding;
  }
  for (float& value : mean) value /= static_cast<float>(std::max<std::size_t>(1, sounding));
  for (Chroma& chroma : units) {
    if (chroma == Chroma{}) continue;
    for (std::size_t i = 0; i < kPitchClasses; ++i) chroma[i] -= mean[i];
    chroma = UnitLength(chroma);
  }
}

float Similarity(const Chroma& a, const Chroma& b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0f);
}

float PhraseSimilarity(const std::vector<Chroma>& units, std::size_t first, std::size_t second,
                       std::size_t length) {
  float best = -1.0f;
  // Each step rotates the second phrase's pitch classes by one semitone more.
  for (std::size_t step = 0; step < kPitchClasses; ++step) {
    float sum = 0.0f;
    for (std::size_t unit = 0; unit < length; ++unit) {
      const Chroma& a = units[first + unit];
      const Chroma& b = units[second + unit];
      for (std::size_t pitch = 0; pitch < kPitchClasses; ++pitch) {
        sum += a[pitch] * b[(pitch + step) % kPitchClasses];
      }
    }
    best = std::max(best, sum / static_cast<float>(length));
  }
  return best;
}

}  // namespace suggest
