#include "app/waveform_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kRulerHeight = 18;
// Ticks of the ruler at the first of these intervals (seconds) that leaves
// room for a label between two of them.
constexpr std::array<double, 12> kTickSeconds = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800};
constexpr int kLeastTickPixels = 56;

QString RulerText(double seconds) {
  const auto whole = static_cast<long long>(std::llround(seconds));
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(120);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
}

QSize WaveformView::sizeHint() const { return {640, 160}; }

void WaveformView::AppendPeaks(double secondsPerPeak, std::span<const PeakPair> peaks,
                               double fractionRead) {
  m_secondsPerPeak = secondsPerPeak;
  m_peaks.insert(m_peaks.end(), peaks.begin(), peaks.end());
  m_fractionRead = fractionRead;
  update();
}

void WaveformView::SetInputSeconds(double seconds) {
  m_inputSeconds = seconds;
  update();
}

void WaveformView::SetExcerpt(double startSeconds, double lengthSeconds) {
  m_startSeconds = startSeconds;
  m_lengthSeconds = lengthSeconds;
  update();
}

void WaveformView::SetPlayHead(std::optional<double> seconds) {
  m_playHead = seconds;
  update();
}

double WaveformView::TimelineSeconds() const {
  if (m_inputSeconds) return std::max(*m_inputSeconds, 0.001);
  const double decoded = static_cast<double>(m_peaks.size()) * m_secondsPerPeak;
  // While it decodes, the axis spans the input as far as the part read
  // foretells it, and at least the excerpt.
  const double foretold = m_fractionRead > 0.0 ? decoded / m_fractionRead : decoded;
  return std::max({foretold, m_startSeconds + m_lengthSeconds, 1.0});
}

QRect WaveformView::WaveArea() const { return rect().adjusted(1, 1, -1, -kRulerHeight); }

double WaveformView::SecondsAt(int x) const {
  const QRect area = WaveArea();
  const double part = static_cast<double>(x - area.left()) / std::max(1, area.width());
  return std::clamp(part, 0.0, 1.0) * TimelineSeconds();
}

int WaveformView::PositionOf(double seconds) const {
  const QRect area = WaveArea();
  return area.left() + static_cast<int>(std::lround(seconds / TimelineSeconds() * area.width()));
}

void WaveformView::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  const QRect area = WaveArea();
  const QPalette& colors = palette();

  // The excerpt under the waveform, so that the wave stays readable in it.
  const int excerptLeft = PositionOf(m_startSeconds);
  const int excerptRight = PositionOf(m_startSeconds + m_lengthSeconds);
  QColor shade = colors.color(QPalette::Highlight);
  shade.setAlpha(70);
  painter.fillRect(QRect(QPoint(excerptLeft, area.top()), QPoint(excerptRight, area.bottom())),
                   shade);

  // One vertical line per column, from the lowest to the highest sample of
  // the peaks that the column covers.
  const double timeline = TimelineSeconds();
  const double middle = area.center().y();
  const double half = area.height() / 2.0;
  painter.setPen(colors.color(QPalette::Text));
  if (m_secondsPerPeak > 0.0) {
    const double peaksPerPixel = timeline / m_secondsPerPeak / std::max(1, area.width());
    for (int column = 0; column < area.width(); ++column) {
      const auto first = static_cast<std::size_t>(column * peaksPerPixel);
      if (first >= m_peaks.size()) break;
      const std::size_t last = std::clamp<std::size_t>(
          static_cast<std::size_t>((column + 1) * peaksPerPixel), first + 1, m_peaks.size());
      float low = m_peaks[first].low;
      float high = m_peaks[first].high;
      for (std::size_t i = first + 1; i < last; ++i) {
        low = std::min(low, m_peaks[i].low);
        high = std::max(high, m_peaks[i].high);
      }
      const int x = area.left() + column;
      painter.drawLine(x, static_cast<int>(std::lround(middle - high * half)), x,
                       static_cast<int>(std::lround(middle - low * half)));
    }
  }

  painter.setPen(colors.color(QPalette::Highlight));
  painter.drawLine(excerptLeft, area.top(), excerptLeft, area.bottom());
  if (m_playHead) {
    painter.setPen(QPen(QColor(220, 0, 0), 2));
    const int x = PositionOf(*m_playHead);
    painter.drawLine(x, area.top(), x, area.bottom());
  }
  PaintRuler(painter, QRect(area.left(), area.bottom() + 1, area.width(), kRulerHeight - 1));

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(1, 1, -1, -1);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

void WaveformView::PaintRuler(QPainter& painter, const QRect& ruler) const {
  const double timeline = TimelineSeconds();
  const double pixelsPerSecond = ruler.width() / timeline;
  double step = kTickSeconds.back();
  for (const double candidate : kTickSeconds) {
    if (candidate * pixelsPerSecond >= kLeastTickPixels) {
      step = candidate;
      break;
    }
  }
  painter.setPen(palette().color(QPalette::Text));
  painter.drawLine(ruler.topLeft(), ruler.topRight());
  for (double seconds = 0.0; seconds <= timeline; seconds += step) {
    const int x = PositionOf(seconds);
    painter.drawLine(x, ruler.top(), x, ruler.top() + 4);
    painter.drawText(QRect(x + 2, ruler.top() + 2, kLeastTickPixels, ruler.height() - 2),
                     Qt::AlignLeft | Qt::AlignTop, RulerText(seconds));
  }
}

void WaveformView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const double at = SecondsAt(event->position().toPoint().x());
  const bool onExcerpt = at >= m_startSeconds && at <= m_startSeconds + m_lengthSeconds;
  // A press on the window grabs it where it was pressed, for a drag;
  // elsewhere it puts the start there at once.
  m_dragOffset = onExcerpt ? at - m_startSeconds : 0.0;
  m_dragged = false;
  if (!onExcerpt) emit startRequested(at);
}

void WaveformView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragOffset || !(event->buttons() & Qt::LeftButton)) return;
  m_dragged = true;
  emit startRequested(SecondsAt(event->position().toPoint().x()) - *m_dragOffset);
}

void WaveformView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_dragOffset) return QWidget::mouseReleaseEvent(event);
  // A click on the window, without a drag, puts the start there too.
  const double offset = *m_dragOffset;
  m_dragOffset.reset();
  if (!m_dragged && offset > 0.0) emit startRequested(SecondsAt(event->position().toPoint().x()));
}

void WaveformView::keyPressEvent(QKeyEvent* event) {
  const int direction = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
  const Qt::KeyboardModifiers others = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (direction == 0 || others != Qt::NoModifier) return QWidget::keyPressEvent(event);
  const double step = event->modifiers() & Qt::ShiftModifier ? 1.0 : 0.1;
  emit startRequested(m_startSeconds + direction * step);
}
