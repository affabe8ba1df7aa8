/*
 * Builds two views over one shared WaveformPeaks: the whole input above, three limits around the
 * excerpt below, and a hint line under both. Each setter forwards to both views, so that they stay
 * in step. The lower strip's shownChanged signal moves the upper strip's outline of that stretch.
 */
#include "app/waveform_strips.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/waveform_peaks.h"
#include "app/waveform_view.h"

namespace {

// The lower strip spans this many limits: the excerpt in its middle third.
constexpr double kZoomedLimits = 3.0;

}  // namespace

WaveformStrips::WaveformStrips(double limitSeconds, QWidget* parent)
    : QWidget(parent), m_peaks(std::make_shared<WaveformPeaks>()) {
  const QString hint =
      QStringLiteral("クリックまたはドラッグで開始位置を指定（←/→ 0.1 秒、Shift+←/→ 1 秒）");
  m_whole = new WaveformView(m_peaks, std::nullopt, this);
  m_whole->setObjectName(QStringLiteral("waveformView"));
  m_whole->setAccessibleName(QStringLiteral("波形"));
  m_whole->setAccessibleDescription(hint);
  // With a limit of 30 s, this strip spans 90 s, with the excerpt in its middle third.
  m_zoomed = new WaveformView(m_peaks, kZoomedLimits * limitSeconds, this);
  m_zoomed->setObjectName(QStringLiteral("zoomedWaveformView"));
  m_zoomed->setAccessibleName(QStringLiteral("開始位置のまわりの波形"));
  m_zoomed->setAccessibleDescription(hint);
  // The keyboard reaches the excerpt through the upper strip; a click
  // gives this one the focus and its keys do the same.
  m_zoomed->setFocusPolicy(Qt::ClickFocus);
  auto* hintLine = new QLabel(hint, this);
  hintLine->setObjectName(QStringLiteral("waveformHint"));
  hintLine->setWordWrap(true);
  // Focus given to the strips goes to the upper view, whose arrow keys move the start.
  setFocusProxy(m_whole);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_whole, 2);
  layout->addWidget(m_zoomed, 3);
  layout->addWidget(hintLine);

  for (WaveformView* view : {m_whole, m_zoomed}) {
    connect(view, &WaveformView::startRequested, this, &WaveformStrips::startRequested);
  }
  connect(m_zoomed, &WaveformView::shownChanged, m_whole, &WaveformView::MarkStretch);
  // The lower view placed its stretch in its constructor, before this connection existed, so the
  // outline is set once here.
  m_whole->MarkStretch(m_zoomed->ShownFrom(), m_zoomed->ShownSeconds());
}

void WaveformStrips::AppendPeaks(double secondsPerPeak, std::span<const PeakPair> peaks,
                                 double fractionRead) {
  // The store grows before the views are told, since PeaksChanged reads it to place the stretch
  // and repaint.
  m_peaks->Append(secondsPerPeak, peaks, fractionRead);
  m_whole->PeaksChanged();
  m_zoomed->PeaksChanged();
}

void WaveformStrips::SetInputSeconds(double seconds) {
  m_peaks->SetInputSeconds(seconds);
  m_whole->PeaksChanged();
  m_zoomed->PeaksChanged();
}

void WaveformStrips::SetExcerpt(const ExcerptOptions& excerpt, double lengthSeconds) {
  m_whole->SetExcerpt(excerpt, lengthSeconds);
  m_zoomed->SetExcerpt(excerpt, lengthSeconds);
}

void WaveformStrips::SetPlayHead(std::optional<double> seconds) {
  m_whole->SetPlayHead(seconds);
  m_zoomed->SetPlayHead(seconds);
}
