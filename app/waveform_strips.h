// The excerpt window's waveform: the whole input above; below it, about
// three limits of it around the excerpt, where the window stays wide
// enough to grab on a song of any length (the upper strip outlines that
// stretch); under both, a line that says how to place the excerpt.  Both
// strips draw the same peaks, kept once, and move the same start.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <span>

#include "audio/excerpt.h"
#include "reading/peak_maker.h"

class WaveformPeaks;
class WaveformView;

class WaveformStrips final : public QWidget {
  Q_OBJECT

 public:
  // `limitSeconds`: the longest excerpt, which sets the lower strip's span.
  WaveformStrips(double limitSeconds, QWidget* parent);

  // Adds the next peaks; `fractionRead` (negative: not known) lets the
  // time axis span the whole input before its end has been decoded.
  void AppendPeaks(double secondsPerPeak, std::span<const PeakPair> peaks, double fractionRead);
  // The input's length, once it is decoded to the end.
  void SetInputSeconds(double seconds);
  // The excerpt: `excerpt`'s start and fades, `lengthSeconds` long.
  void SetExcerpt(const ExcerptOptions& excerpt, double lengthSeconds);
  // Where playing is now, in seconds of the input; unset: not playing.
  void SetPlayHead(std::optional<double> seconds);

 signals:
  // A click, a drag or a key in either strip asks for this start.
  void startRequested(double seconds);

 private:
  std::shared_ptr<WaveformPeaks> m_peaks;
  WaveformView* m_whole = nullptr;
  WaveformView* m_zoomed = nullptr;
};
