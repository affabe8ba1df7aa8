#include "app/waveform_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPolygonF>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kRulerHeight = 18;
// Ticks of the ruler at the first of these intervals (seconds) that leaves
// room for a label between two of them.
constexpr std::array<double, 12> kTickSeconds = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800};
constexpr int kLeastTickPixels = 56;
// The fades are drawn on a grid of milliseconds, finer than any pixel.
constexpr std::uint32_t kFadeGridRate = 1000;

QString RulerText(double seconds) {
  const auto whole = static_cast<long long>(std::llround(seconds));
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// The gain of the fades of `excerpt`, `lengthSeconds` long, at `seconds`
// of the input: as the conversion applies them.
double FadeGainAt(const ExcerptOptions& excerpt, double lengthSeconds, double seconds) {
  const auto frames = static_cast<std::size_t>(
      std::max<long long>(1, std::llround(lengthSeconds * kFadeGridRate)));
  const long long frame = std::llround((seconds - excerpt.startSeconds) * kFadeGridRate);
  return FadeGain(excerpt, kFadeGridRate,
                  static_cast<std::size_t>(std::clamp<long long>(
                      frame, 0, static_cast<long long>(frames) - 1)),
                  frames);
}

}  // namespace

WaveformView::WaveformView(std::shared_ptr<const WaveformPeaks> peaks,
                           std::optional<double> zoomSeconds, QWidget* parent)
    : QWidget(parent), m_peaks(std::move(peaks)), m_zoomSeconds(zoomSeconds) {
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(90);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  UpdateShown();
}

QSize WaveformView::sizeHint() const { return {640, 120}; }

void WaveformView::PeaksChanged() { UpdateShown(); }

void WaveformView::SetExcerpt(const ExcerptOptions& excerpt, double lengthSeconds) {
  m_excerpt = excerpt;
  m_lengthSeconds = lengthSeconds;
  UpdateShown();
}

void WaveformView::SetPlayHead(std::optional<double> seconds) {
  m_playHead = seconds;
  update();
}

void WaveformView::MarkStretch(double fromSeconds, double seconds) {
  m_marked.emplace(fromSeconds, seconds);
  update();
}

double WaveformView::TimelineSeconds() const {
  if (const std::optional<double> input = m_peaks->InputSeconds()) return std::max(*input, 0.001);
  return std::max(
      {m_peaks->ForetoldSeconds(), m_excerpt.startSeconds + m_lengthSeconds, 1.0});
}

void WaveformView::UpdateShown() {
  const double timeline = TimelineSeconds();
  double from = 0.0;
  double seconds = timeline;
  if (m_zoomSeconds && timeline > *m_zoomSeconds) {
    seconds = *m_zoomSeconds;
    // The excerpt in the middle, as far as the input allows; held still
    // while the button is down.
    from = m_dragOffset ? m_shownFrom
                        : m_excerpt.startSeconds + (m_lengthSeconds - seconds) / 2.0;
    from = std::clamp(from, 0.0, timeline - seconds);
  }
  if (from != m_shownFrom || seconds != m_shownSeconds) {
    m_shownFrom = from;
    m_shownSeconds = seconds;
    emit shownChanged(from, seconds);
  }
  update();
}

QRect WaveformView::WaveArea() const { return rect().adjusted(1, 1, -1, -kRulerHeight); }

double WaveformView::SecondsOf(double x) const {
  const QRect area = WaveArea();
  return m_shownFrom + (x - area.left()) / std::max(1, area.width()) * m_shownSeconds;
}

double WaveformView::SecondsAt(int x) const {
  return std::clamp(SecondsOf(x), m_shownFrom, m_shownFrom + m_shownSeconds);
}

int WaveformView::PositionOf(double seconds) const {
  const QRect area = WaveArea();
  return area.left() +
         static_cast<int>(std::lround((seconds - m_shownFrom) / m_shownSeconds * area.width()));
}

void WaveformView::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  const QRect area = WaveArea();
  painter.setClipRect(area);
  // The excerpt under the waveform, so that the wave stays readable in it.
  PaintExcerpt(painter, area);
  PaintWave(painter, area);
  PaintMarkedStretch(painter, area);
  painter.setPen(palette().color(QPalette::Highlight));
  const int excerptLeft = PositionOf(m_excerpt.startSeconds);
  painter.drawLine(excerptLeft, area.top(), excerptLeft, area.bottom());
  if (m_playHead) {
    painter.setPen(QPen(QColor(220, 0, 0), 2));
    const int x = PositionOf(*m_playHead);
    painter.drawLine(x, area.top(), x, area.bottom());
  }
  painter.setClipping(false);
  PaintRuler(painter, QRect(area.left(), area.bottom() + 1, area.width(), kRulerHeight - 1));

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(1, 1, -1, -1);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

// The shaded window is as high as the fades let the sound through: full
// between them, narrowing to a line where a fade is silent.
void WaveformView::PaintExcerpt(QPainter& painter, const QRect& area) const {
  if (m_lengthSeconds <= 0.0) return;
  const double middle = area.top() + area.height() / 2.0;
  const double half = area.height() / 2.0;
  const double left = std::max<double>(PositionOf(m_excerpt.startSeconds), area.left() - 1);
  const double right = std::min<double>(PositionOf(m_excerpt.startSeconds + m_lengthSeconds),
                                        area.right() + 1);
  if (right < left) return;
  QPolygonF upper;
  QPolygonF lower;
  for (double x = left;; x = std::min(x + 1.0, right)) {
    const double gain = FadeGainAt(m_excerpt, m_lengthSeconds, SecondsOf(x));
    upper << QPointF(x, middle - gain * half);
    lower.prepend(QPointF(x, middle + gain * half));
    if (x >= right) break;
  }
  QColor shade = palette().color(QPalette::Highlight);
  shade.setAlpha(70);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(shade);
  painter.drawPolygon(upper + lower);
  if (m_excerpt.fadeInSeconds > 0.0 || m_excerpt.fadeOutSeconds > 0.0) {
    painter.setPen(palette().color(QPalette::Highlight));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(upper);
    painter.drawPolyline(lower);
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
}

// A dashed frame around the stretch that another strip shows, unless that
// is all of this one.
void WaveformView::PaintMarkedStretch(QPainter& painter, const QRect& area) const {
  if (!m_marked || m_marked->second >= m_shownSeconds) return;
  QColor outline = palette().color(QPalette::Text);
  outline.setAlpha(140);
  painter.setPen(QPen(outline, 1, Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  // Inside the area, so that a stretch at either end shows all four sides;
  // the pen draws right of and below the rectangle's last pixels.
  const int left = std::max(PositionOf(m_marked->first), area.left());
  const int right =
      std::max(left + 1, std::min(PositionOf(m_marked->first + m_marked->second), area.right()));
  painter.drawRect(QRect(QPoint(left, area.top()), QPoint(right - 1, area.bottom() - 1)));
}

// One vertical line per column, from the lowest to the highest sample of
// the peaks that the column covers.
void WaveformView::PaintWave(QPainter& painter, const QRect& area) const {
  const double middle = area.center().y();
  const double half = area.height() / 2.0;
  painter.setPen(palette().color(QPalette::Text));
  for (int column = 0; column < area.width(); ++column) {
    const int x = area.left() + column;
    const std::optional<PeakPair> range = m_peaks->Over(SecondsOf(x), SecondsOf(x + 1));
    if (!range) break;
    painter.drawLine(x, static_cast<int>(std::lround(middle - range->high * half)), x,
                     static_cast<int>(std::lround(middle - range->low * half)));
  }
}

void WaveformView::PaintRuler(QPainter& painter, const QRect& ruler) const {
  const double pixelsPerSecond = ruler.width() / m_shownSeconds;
  double step = kTickSeconds.back();
  for (const double candidate : kTickSeconds) {
    if (candidate * pixelsPerSecond >= kLeastTickPixels) {
      step = candidate;
      break;
    }
  }
  painter.setPen(palette().color(QPalette::Text));
  painter.drawLine(ruler.topLeft(), ruler.topRight());
  const double end = m_shownFrom + m_shownSeconds;
  for (double seconds = std::ceil(m_shownFrom / step) * step; seconds <= end; seconds += step) {
    const int x = PositionOf(seconds);
    painter.drawLine(x, ruler.top(), x, ruler.top() + 4);
    painter.drawText(QRect(x + 2, ruler.top() + 2, kLeastTickPixels, ruler.height() - 2),
                     Qt::AlignLeft | Qt::AlignTop, RulerText(seconds));
  }
}

void WaveformView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const double at = SecondsAt(event->position().toPoint().x());
  const double start = m_excerpt.startSeconds;
  const bool onExcerpt = at >= start && at <= start + m_lengthSeconds;
  // A press on the window grabs it where it was pressed, for a drag;
  // elsewhere it puts the start there at once.
  m_dragOffset = onExcerpt ? at - start : 0.0;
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
  const double at = SecondsAt(event->position().toPoint().x());
  m_dragOffset.reset();
  if (!m_dragged && offset > 0.0) emit startRequested(at);
  UpdateShown();
}

void WaveformView::keyPressEvent(QKeyEvent* event) {
  const int direction = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
  const Qt::KeyboardModifiers others = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (direction == 0 || others != Qt::NoModifier) return QWidget::keyPressEvent(event);
  const double step = event->modifiers() & Qt::ShiftModifier ? 1.0 : 0.1;
  emit startRequested(m_excerpt.startSeconds + direction * step);
}
