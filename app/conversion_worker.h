// Runs a conversion off the GUI thread, so that the windows keep painting
// while it works, and tells its end by a signal: the GUI thread stays in its
// own event loop meanwhile, with no loop nested for the wait.
//
// One conversion at a time.  While it runs, the program shows the busy
// cursor, and once it has taken a second, a modal progress box (ProgressBox)
// that names its step (from ProgressCallback()) and cannot be closed.  Boxes
// that the work shows itself are shown on the GUI thread by the message-box
// service; while one is open the progress box keeps out of its way, and it
// comes back only when the work goes on for another second after the last
// one closed.  The progress box is gone before finished() is emitted and
// never shows after the work ended.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "app/override_cursor.h"
#include "convert/conversion_result.h"
#include "progress/conversion_progress.h"

class ProgressBox;
class QWidget;

class ConversionWorker final : public QObject {
  Q_OBJECT

 public:
  // `owner` owns the progress box, which takes its title; it outlives the
  // worker.
  explicit ConversionWorker(QWidget* owner);
  // Waits for a work still running.
  ~ConversionWorker() override;
  ConversionWorker(const ConversionWorker&) = delete;
  ConversionWorker& operator=(const ConversionWorker&) = delete;

  // Starts `work` on a thread of Qt's global pool and returns at once; false,
  // and nothing started, while another work runs.
  bool Start(std::function<ConversionResult()> work);
  // What the work calls, on its own thread, to tell its progress; valid for
  // the worker's lifetime.
  [[nodiscard]] std::function<void(progress::Step, double)> ProgressCallback();
  // From Start() until finished() is emitted.
  [[nodiscard]] bool IsRunning() const { return m_running; }

 signals:
  // On the GUI thread, with what the work returned.
  void finished(const ConversionResult& result);

 protected:
  // Watches the program's windows for the boxes of the work.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnProgress(progress::Step step, double done);  // on the work's thread
  void ShowProgress();
  void ShowProgressBox();
  void OnWorkFinished();

  QWidget* m_owner;
  QFutureWatcher<ConversionResult> m_watcher;
  bool m_running = false;
  // The progress box's wait: a second from the start, or from the moment
  // the last box of the work closed.
  QTimer m_showBox;
  std::unique_ptr<ProgressBox> m_box;  // while the work runs
  // The boxes of the work that are open now (by address, never followed).
  QSet<QObject*> m_workBoxes;
  std::optional<OverrideCursor> m_busy;
  // The last report, step * 1000 + whole percent, -1 before the first.
  std::atomic<int> m_lastReport{-1};
};
