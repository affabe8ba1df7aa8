// The waveform of the whole input, drawn from its peaks (waveform_overview.h)
// as they arrive, under a time ruler in minutes and seconds, with the
// excerpt as a shaded window and the play head as a line.
//
// The user places the excerpt here: a click puts its start where it points,
// a drag moves the window (one that starts outside it puts the start there
// first), Left and Right move the start
// by 0.1 s (1 s with Shift).  The view only asks (startRequested); the
// window that owns it keeps the start inside the input and sets it back.
#pragma once

#include <QWidget>
#include <optional>
#include <span>
#include <vector>

#include "app/waveform_overview.h"

class WaveformView final : public QWidget {
  Q_OBJECT

 public:
  explicit WaveformView(QWidget* parent);

  // Adds the next peaks; `fractionRead` (negative: not known) lets the
  // time axis span the whole input before its end has been decoded.
  void AppendPeaks(double secondsPerPeak, std::span<const PeakPair> peaks, double fractionRead);
  // The input's length, once it is decoded to the end.
  void SetInputSeconds(double seconds);
  // The excerpt: from `startSeconds`, `lengthSeconds` long.
  void SetExcerpt(double startSeconds, double lengthSeconds);
  // Where playing is now, in seconds of the input; unset: not playing.
  void SetPlayHead(std::optional<double> seconds);

  // The seconds at the view's horizontal position `x`.
  [[nodiscard]] double SecondsAt(int x) const;
  // The horizontal position of `seconds` of the input.
  [[nodiscard]] int PositionOf(double seconds) const;

  QSize sizeHint() const override;

 signals:
  void startRequested(double seconds);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The seconds that the width spans.
  [[nodiscard]] double TimelineSeconds() const;
  [[nodiscard]] QRect WaveArea() const;
  void PaintRuler(QPainter& painter, const QRect& ruler) const;

  std::vector<PeakPair> m_peaks;
  double m_secondsPerPeak = 0.0;
  double m_fractionRead = -1.0;
  std::optional<double> m_inputSeconds;
  double m_startSeconds = 0.0;
  double m_lengthSeconds = 0.0;
  std::optional<double> m_playHead;
  // While the button is down: the seconds from the excerpt's start to the
  // pointer, and whether the pointer has moved since the press.
  std::optional<double> m_dragOffset;
  bool m_dragged = false;
};
