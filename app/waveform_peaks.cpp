/*
 * Collects the peaks that a reading hands on, in order, and answers the strips' questions about
 * them: how long the input is, whether known or foretold from the part read, and the lowest and
 * highest sample over a stretch. Each Append takes the peak length and the fraction read from its
 * latest call.
 */
#include "app/waveform_peaks.h"

#include <algorithm>
#include <cmath>

void WaveformPeaks::Append(double secondsPerPeak, std::span<const PeakPair> peaks,
                           double fractionRead) {
  m_secondsPerPeak = secondsPerPeak;
  m_peaks.insert(m_peaks.end(), peaks.begin(), peaks.end());
  m_fractionRead = fractionRead;
}

double WaveformPeaks::ForetoldSeconds() const {
  if (m_inputSeconds) return *m_inputSeconds;
  const double decoded = static_cast<double>(m_peaks.size()) * m_secondsPerPeak;
  // With 2000 peaks of 0.005 s, 10 s are decoded; a fraction of 0.25 foretells 40 s, while a zero
  // or negative fraction leaves the 10 s decoded.
  return m_fractionRead > 0.0 ? decoded / m_fractionRead : decoded;
}

std::optional<PeakPair> WaveformPeaks::Over(double fromSeconds, double toSeconds) const {
  if (m_secondsPerPeak <= 0.0 || fromSeconds < 0.0) return std::nullopt;
  const double first = std::floor(fromSeconds / m_secondsPerPeak);
  if (first >= static_cast<double>(m_peaks.size())) return std::nullopt;
  const auto begin = static_cast<std::size_t>(first);
  // The end is clamped to at least begin + 1, so that a stretch narrower than a peak still gives
  // the peak at its start: at 0.005 s per peak, 1.000 to 1.003 s gives peak 200 alone.
  const std::size_t end = std::clamp<std::size_t>(
      static_cast<std::size_t>(std::max(0.0, std::floor(toSeconds / m_secondsPerPeak))),
      begin + 1, m_peaks.size());
  PeakPair range = m_peaks[begin];
  for (std::size_t i = begin + 1; i < end; ++i) {
    range.low = std::min(range.low, m_peaks[i].low);
    range.high = std::max(range.high, m_peaks[i].high);
  }
  return range;
}
