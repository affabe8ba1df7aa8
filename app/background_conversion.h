// Runs a conversion off the GUI thread, so that the windows keep painting
// while it works, and tells its end by a signal: the GUI thread stays in its
// own event loop meanwhile, with no loop nested for the wait.
//
// One conversion at a time.  While it runs, the program shows the busy
// cursor, and once it has taken a second, a modal progress box (ProgressBox)
// that names its step (from ProgressCallback()) and cannot be closed.  The
// work shows no box of its own: what it has to say comes with its result.
// The progress box is gone before finished() is emitted and never shows
// after the work ended.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "app/override_cursor.h"
#include "convert/result.h"
#include "progress/reporter.h"

class ProgressBox;
class QWidget;

class BackgroundConversion final : public QObject {
  Q_OBJECT

 public:
  // `owner` owns the progress box, which takes its title; it outlives the
  // worker.
  explicit BackgroundConversion(QWidget* owner);
  // Waits for a work still running.
  ~BackgroundConversion() override;
  BackgroundConversion(const BackgroundConversion&) = delete;
  BackgroundConversion& operator=(const BackgroundConversion&) = delete;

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

 private:
  void OnProgress(progress::Step step, double done);  // on the work's thread
  void ShowProgress();
  void ShowProgressBox();
  void OnWorkFinished();

  QWidget* m_owner;
  QFutureWatcher<ConversionResult> m_watcher;
  bool m_running = false;
  // The progress box's wait: a second from the start.
  QTimer m_showBox;
  std::unique_ptr<ProgressBox> m_box;  // while the work runs
  std::optional<OverrideCursor> m_busy;
  // The last report, step * 1000 + whole percent, -1 before the first.
  std::atomic<int> m_lastReport{-1};
};
