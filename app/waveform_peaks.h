// The peaks of one input (reading/peak_maker.h) as its reading hands them
// on, kept once for every strip that draws them.  Times are in seconds of
// the input, from its start.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "reading/peak_maker.h"

class WaveformPeaks {
 public:
  // Adds the next peaks, each `secondsPerPeak` long; `fractionRead` is the
  // part of the input read so far (negative: not known).
  void Append(double secondsPerPeak, std::span<const PeakPair> peaks, double fractionRead);
  // The input's length, once it is decoded to the end.
  void SetInputSeconds(double seconds) { m_inputSeconds = seconds; }

  [[nodiscard]] std::optional<double> InputSeconds() const { return m_inputSeconds; }
  // The input's length, or while it decodes, as far as the part read
  // foretells it (the part decoded when that is not known).
  [[nodiscard]] double ForetoldSeconds() const;
  // The lowest and highest sample from `fromSeconds` to `toSeconds`, at
  // least those of the peak at `fromSeconds`; unset where nothing has been
  // decoded yet.
  [[nodiscard]] std::optional<PeakPair> Over(double fromSeconds, double toSeconds) const;

 private:
  std::vector<PeakPair> m_peaks;
  double m_secondsPerPeak = 0.0;
  double m_fractionRead = -1.0;
  std::optional<double> m_inputSeconds;
};
