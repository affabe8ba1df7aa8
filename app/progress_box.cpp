#include "app/progress_box.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// As wide as Qt's own progress dialogs are at least.
constexpr int kMinimumWidth = 200;

}  // namespace

ProgressBox::ProgressBox(QWidget* owner)
    : QDialog(owner), m_step(new QLabel(this)), m_bar(new QProgressBar(this)) {
  // A title and a close button (which does nothing), no minimise or
  // maximise: a modal box must not vanish while it blocks the program.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(owner->windowTitle());
  setWindowModality(Qt::ApplicationModal);
  m_step->setAlignment(Qt::Alignment(
      style()->styleHint(QStyle::SH_ProgressDialog_TextLabelAlignment, nullptr, this)));
  m_bar->setRange(0, 100);
  m_bar->setValue(0);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_step);
  layout->addWidget(m_bar);
  // Wide enough for the title and the window's buttons beside it.
  const QFontMetrics metrics = fontMetrics();
  setMinimumWidth(std::max(kMinimumWidth,
                           metrics.horizontalAdvance(windowTitle()) + 6 * metrics.height()));
}

void ProgressBox::SetProgress(const QString& step, int percent) {
  m_step->setText(step);
  m_bar->setValue(percent);
}

// The window's close button, or a window manager's request to close it.
void ProgressBox::closeEvent(QCloseEvent* event) { event->ignore(); }
