#include "app/conversion_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "progress/conversion_progress.h"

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

// Hands the worker's reports to the GUI thread, once per change of the step
// or of the whole percentage, and keeps the last one for the box.
class ProgressRelay final : public progress::Listener {
 public:
  explicit ProgressRelay(QObject* guiObject) : guiObject_(guiObject) {}

  void OnProgress(progress::Step step, double done) override {
    const int percent = static_cast<int>(std::floor(std::clamp(done, 0.0, 1.0) * 100));
    const int packed = static_cast<int>(step) * 1000 + percent;
    if (last_.exchange(packed) == packed) return;
    QMetaObject::invokeMethod(guiObject_, [this] { Show(); }, Qt::QueuedConnection);
  }

  // On the GUI thread: the box, once there is one, shows the last report.
  void Show() {
    const int packed = last_.load();
    if (!box_ || packed < 0) return;
    box_->setLabelText(StepText(static_cast<progress::Step>(packed / 1000)));
    box_->setValue(packed % 1000);
  }

  void SetBox(QProgressDialog* box) {
    box_ = box;
    Show();
  }

 private:
  QObject* guiObject_;
  QPointer<QProgressDialog> box_;
  std::atomic<int> last_{-1};
};

}  // namespace

bool RunOffGuiThread(QWidget* owner, const std::function<bool()>& work) {
  QObject guiObject;
  ProgressRelay relay(&guiObject);
  std::unique_ptr<QProgressDialog> box;
  QTimer showBox;
  showBox.setSingleShot(true);
  QObject::connect(&showBox, &QTimer::timeout, &guiObject, [&] {
    box = std::make_unique<QProgressDialog>(QString(), QString(), 0, 100, owner);
    box->setWindowTitle(QStringLiteral("Sonvexa"));
    box->setWindowModality(Qt::ApplicationModal);
    box->setCancelButton(nullptr);  // the work cannot be stopped safely
    box->setMinimumDuration(0);
    relay.SetBox(box.get());
    box->show();
  });
  showBox.start(kShowAfterMs);

  std::atomic<bool> done{false};
  bool result = false;
  const progress::Listen listen(relay);
  std::thread worker([&] {
    result = work();
    done.store(true);
    // Wakes the GUI thread from its wait.
    QMetaObject::invokeMethod(&guiObject, [] {}, Qt::QueuedConnection);
  });
  while (!done.load()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::WaitForMoreEvents);
  }
  worker.join();
  showBox.stop();
  // The calls still queued for guiObject die with it.
  QCoreApplication::removePostedEvents(&guiObject);
  return result;
}
