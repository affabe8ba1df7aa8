#include "suggest/repetition.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <array>
#include <deque>

namespace suggest {
namespace {

// Log compression of chroma shares (Müller's CLP features): a quiet note
// still counts beside a loud one.
constexpr float kCompression = 100.0f;
// Beats whose chroma correlate this well sound alike.
constexpr float kAlike = 0.6f;
// Beats that do not, this many in a row, still leave a run whole (a fill,
// a changed chord).
constexpr std::size_t kLongestGap = 2;
// A run stands out from the lags beside it by this much mean similarity,
// so that a sound that stays the same does not pass for a repetition.
constexpr float kLagContrast = 0.1f;
constexpr std::size_t kNeighbourLags = 2;

float Dot(const Chroma& a, const Chroma& b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0f);
}

// The units at each of the twelve transpositions: transposed[shift][unit].
using Transposed = std::array<std::vector<Chroma>, kPitchClasses>;

Transposed Transpose(const std::vector<Chroma>& units) {
  Transposed transposed;
  for (std::size_t shift = 0; shift < kPitchClasses; ++shift) {
    transposed[shift] = units;
    for (Chroma& chroma : transposed[shift]) {
      std::rotate(chroma.begin(), chroma.begin() + shift, chroma.end());
    }
  }
  return transposed;
}

// The similarity of each unit with the one `lag` later, at each
// transposition of the later one: along[shift][unit].
struct LagRow {
  std::size_t lag = 0;
  std::array<std::vector<float>, kPitchClasses> along;

  // The mean similarity at `shift` over units [from, to), as far as the row
  // goes.
  [[nodiscard]] float Mean(std::size_t shift, std::size_t from, std::size_t to) const {
    const std::vector<float>& values = along[shift];
    to = std::min(to, values.size());
    if (from >= to) return -1.0f;
    return std::accumulate(values.begin() + from, values.begin() + to, 0.0f) / (to - from);
  }
};

LagRow CompareAtLag(const std::vector<Chroma>& units, const Transposed& transposed,
                    std::size_t lag) {
  LagRow row{.lag = lag, .along = {}};
  const std::size_t count = units.size() - lag;
  for (std::size_t shift = 0; shift < kPitchClasses; ++shift) {
    std::vector<float>& values = row.along[shift];
    values.resize(count);
    for (std::size_t unit = 0; unit < count; ++unit) {
      values[unit] = Dot(units[unit], transposed[shift][unit + lag]);
    }
  }
  return row;
}

// The runs of at least `shortest` alike units at the middle row's lag that
// stand out from the lags beside it at the same transposition: one flag per
// unit, whatever the transposition.
std::vector<bool> RepeatedUnits(const std::deque<LagRow>& rows, std::size_t middle,
                                std::size_t shortest) {
  const LagRow& row = rows[middle];
  std::vector<bool> repeated(row.along.front().size(), false);
  for (std::size_t shift = 0; shift < kPitchClasses; ++shift) {
    const std::vector<float>& along = row.along[shift];
    std::size_t unit = 0;
    while (unit < along.size()) {
      if (along[unit] < kAlike) {
        ++unit;
        continue;
      }
      // A run of alike units, across short gaps.
      const std::size_t from = unit;
      std::size_t to = unit + 1;
      for (std::size_t next = to; next < along.size() && next <= to + kLongestGap; ++next) {
        if (along[next] >= kAlike) to = next + 1;
      }
      unit = to;
      if (to - from < shortest) continue;
      float beside = -1.0f;
      for (std::size_t other = 0; other < rows.size(); ++other) {
        if (other != middle) beside = std::max(beside, rows[other].Mean(shift, from, to));
      }
      if (row.Mean(shift, from, to) - beside < kLagContrast) continue;
      std::fill(repeated.begin() + from, repeated.begin() + to, true);
    }
  }
  return repeated;
}

}  // namespace

Chroma CompressedChroma(const Chroma& sum) {
  const float total = std::accumulate(sum.begin(), sum.end(), 0.0f);
  Chroma chroma{};
  if (!(total > 0.0f)) return chroma;
  for (std::size_t i = 0; i < kPitchClasses; ++i) {
    chroma[i] = std::log1p(kCompression * sum[i] / total);
  }
  return chroma;
}

void MakeComparable(std::vector<Chroma>& units) {
  // The song's own mean, its key above all, is common to every beat: what
  // tells beats apart is how each differs from it.
  Chroma mean{};
  std::size_t sounding = 0;
  for (const Chroma& chroma : units) {
    if (chroma == Chroma{}) continue;
    for (std::size_t i = 0; i < kPitchClasses; ++i) mean[i] += chroma[i];
    ++sounding;
  }
  for (float& value : mean) value /= std::max<std::size_t>(1, sounding);
  for (Chroma& chroma : units) {
    if (chroma == Chroma{}) continue;
    for (std::size_t i = 0; i < kPitchClasses; ++i) chroma[i] -= mean[i];
    const float norm = std::sqrt(Dot(chroma, chroma));
    if (!(norm > 1e-6f)) {
      chroma = Chroma{};
      continue;
    }
    for (float& value : chroma) value /= norm;
  }
}

std::vector<Repetition> FindRepetitions(const std::vector<Chroma>& units, std::size_t shortest) {
  std::vector<Repetition> repetitions;
  if (shortest <= kNeighbourLags || units.size() < 2 * shortest) return repetitions;
  const Transposed transposed = Transpose(units);
  // The rows of the lags beside the one looked at, made as the lag moves on.
  std::deque<LagRow> rows;
  for (std::size_t lag = shortest - kNeighbourLags; lag < shortest + kNeighbourLags; ++lag) {
    rows.push_back(CompareAtLag(units, transposed, lag));
  }
  for (std::size_t lag = shortest; lag + shortest <= units.size(); ++lag) {
    if (lag + kNeighbourLags < units.size()) {
      rows.push_back(CompareAtLag(units, transposed, lag + kNeighbourLags));
    }
    const std::vector<bool> repeated = RepeatedUnits(rows, kNeighbourLags, shortest);
    for (std::size_t unit = 0; unit < repeated.size();) {
      if (!repeated[unit]) {
        ++unit;
        continue;
      }
      const std::size_t from = unit;
      while (unit < repeated.size() && repeated[unit]) ++unit;
      repetitions.push_back({.first = from, .second = from + lag, .length = unit - from});
    }
    rows.pop_front();
  }
  return repetitions;
}

}  // namespace suggest
