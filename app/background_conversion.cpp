/*
 * Runs one work at a time on Qt's global pool and relays its progress to the GUI thread. Start()
 * sets the busy cursor, creates the progress box hidden and arms a one-second single-shot timer,
 * which shows the box only if the work has not finished. The work's thread reports through
 * ProgressCallback() into one atomic packed value and queues ShowProgress() to draw the latest.
 * When the watcher signals the end, OnWorkFinished() stops the timer, drops box and cursor, then
 * emits finished().
 */
#include "app/background_conversion.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/progress_box.h"

namespace {

constexpr int kShowAfterMs = 1000;

QString StepText(progress::Step step) {
  switch (step) {
    case progress::Step::kReading: return QStringLiteral("読み込み中…");
    case progress::Step::kDecoding: return QStringLiteral("デコード中…");
    case progress::Step::kConverting: return QStringLiteral("変換中…");
    case progress::Step::kWriting: return QStringLiteral("書き込み中…");
  }
  return {};
}

}  // namespace

BackgroundConversion::BackgroundConversion(QWidget* owner) : m_owner(owner) {
  m_showBox.setSingleShot(true);
  m_showBox.setInterval(kShowAfterMs);
  connect(&m_showBox, &QTimer::timeout, this, &BackgroundConversion::ShowProgressBox);
  connect(&m_watcher, &QFutureWatcher<ConversionResult>::finished, this,
          &BackgroundConversion::OnWorkFinished);
}

BackgroundConversion::~BackgroundConversion() {
  // The work reports to this object until it returns.
  m_watcher.waitForFinished();
}

std::function<void(progress::Step, double)> BackgroundConversion::ProgressCallback() {
  return [this](progress::Step step, double done) { OnProgress(step, done); };
}

bool BackgroundConversion::Start(std::function<ConversionResult()> work) {
  if (m_running) return false;
  m_running = true;
  m_busy.emplace(Qt::WaitCursor);
  m_box = std::make_unique<ProgressBox>(m_owner);
  // Reset to -1 so that a report equal to the last run's final one still gets through.
  m_lastReport = -1;
  m_showBox.start();
  m_watcher.setFuture(QtConcurrent::run(std::move(work)));
  return true;
}

void BackgroundConversion::OnProgress(progress::Step step, double done) {
  const int percent = static_cast<int>(std::floor(std::clamp(done, 0.0, 1.0) * 100));
  // A step of value 2 at 45 percent packs to 2045, which ShowProgress() splits again by division
  // and remainder by 1000.
  const int packed = static_cast<int>(step) * 1000 + percent;
  // The GUI thread hears of each change of the step or the whole percent.
  if (m_lastReport.exchange(packed) == packed) return;
  QMetaObject::invokeMethod(this, &BackgroundConversion::ShowProgress, Qt::QueuedConnection);
}

void BackgroundConversion::ShowProgress() {
  const int packed = m_lastReport.load();
  if (!m_box || packed < 0) return;
  m_box->SetProgress(StepText(static_cast<progress::Step>(packed / 1000)), packed % 1000);
}

void BackgroundConversion::ShowProgressBox() {
  // The work may have ended already, with its end still on the way here.
  if (!m_box || m_watcher.future().isFinished()) return;
  ShowProgress();
  m_box->show();
}

void BackgroundConversion::OnWorkFinished() {
  m_showBox.stop();
  m_box.reset();
  m_busy.reset();
  m_running = false;
  emit finished(m_watcher.result());
}
