// One strip of the input's waveform, drawn from its peaks (waveform_peaks.h)
// as they arrive, under a time ruler in minutes and seconds, with the
// excerpt as a shaded window whose edges follow its fades (the gain that
// the file gets) and the play head as a line.  A strip shows the whole
// input, or a stretch of it around the excerpt that follows the start.
//
// The user places the excerpt here: a click puts its start where it points,
// a drag moves the window (one that starts outside it puts the start there
// first), Left and Right move the start by 0.1 s (1 s with Shift).  The
// view only asks (startRequested); the window that owns it keeps the start
// inside the input and sets it back.  While the button is down, a strip
// around the excerpt holds still, so that the pointer's seconds stay put;
// it centres the excerpt again when the button goes up.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <utility>

#include "app/waveform_peaks.h"
#include "audio/excerpt.h"

class WaveformView final : public QWidget {
  Q_OBJECT

 public:
  // `zoomSeconds`: how much of the input the strip shows around the
  // excerpt; unset: the whole input.
  WaveformView(std::shared_ptr<const WaveformPeaks> peaks, std::optional<double> zoomSeconds,
               QWidget* parent);

  // The peaks changed: more arrived, or the input's length is known.
  void PeaksChanged();
  // The excerpt: `excerpt`'s start and fades, `lengthSeconds` long.
  void SetExcerpt(const ExcerptOptions& excerpt, double lengthSeconds);
  // Where playing is now, in seconds of the input; unset: not playing.
  void SetPlayHead(std::optional<double> seconds);
  // Outlines the stretch that another strip shows.
  void MarkStretch(double fromSeconds, double seconds);

  // The seconds at the view's horizontal position `x`, inside the stretch
  // shown.
  [[nodiscard]] double SecondsAt(int x) const;
  // The horizontal position of `seconds` of the input.
  [[nodiscard]] int PositionOf(double seconds) const;
  // The stretch shown: where it starts and how long it is.
  [[nodiscard]] double ShownFrom() const { return m_shownFrom; }
  [[nodiscard]] double ShownSeconds() const { return m_shownSeconds; }
  // Where the wave is drawn: all but a frame and the ruler below.
  [[nodiscard]] QRect WaveArea() const;

  QSize sizeHint() const override;

 signals:
  void startRequested(double seconds);
  // The stretch shown moved or grew.
  void shownChanged(double fromSeconds, double seconds);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The seconds that the input spans as far as it is known, and at least
  // the excerpt.
  [[nodiscard]] double TimelineSeconds() const;
  // The seconds at `x`, wherever it is.
  [[nodiscard]] double SecondsOf(double x) const;
  // Places the stretch shown after a change, and repaints.
  void UpdateShown();
  void PaintExcerpt(QPainter& painter, const QRect& area) const;
  void PaintMarkedStretch(QPainter& painter, const QRect& area) const;
  void PaintWave(QPainter& painter, const QRect& area) const;
  void PaintRuler(QPainter& painter, const QRect& ruler) const;

  std::shared_ptr<const WaveformPeaks> m_peaks;
  std::optional<double> m_zoomSeconds;
  double m_shownFrom = 0.0;
  double m_shownSeconds = 1.0;
  ExcerptOptions m_excerpt;
  double m_lengthSeconds = 0.0;
  std::optional<double> m_playHead;
  std::optional<std::pair<double, double>> m_marked;  // from, seconds
  // While the button is down: the seconds from the excerpt's start to the
  // pointer, and whether the pointer has moved since the press.
  std::optional<double> m_dragOffset;
  bool m_dragged = false;
};
