// Work run off the GUI thread: Start() returns at once and the result comes
// back by a signal while the GUI thread runs its own loop; one work at a
// time; a long run shows a modal progress box naming its step that nothing
// closes; the progress box is gone before the end is told.
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/background_conversion.h"
#include "app/progress_box.h"
#include "convert/result.h"
#include "progress/reporter.h"

namespace {

// Waits, off the GUI thread, until `flag` is set.
void WaitFor(const std::atomic<bool>& flag) {
  while (!flag.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

ProgressBox* VisibleProgressBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<ProgressBox*>(widget);
    if (box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

}  // namespace

class BackgroundConversionTest : public QObject {
  Q_OBJECT

  QWidget owner_;
  std::unique_ptr<BackgroundConversion> worker_;
  std::unique_ptr<QSignalSpy> finished_;
  // Whether a progress box was on screen when the end was told.
  bool boxAtTheEnd_ = false;

  // The result that finished() told.
  ConversionResult Result() { return finished_->at(0).at(0).value<ConversionResult>(); }

 private slots:
  void initTestCase() {
    owner_.setWindowTitle(QStringLiteral("サウンドデータ変換ツール (ソノリカソフト)"));
    owner_.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner_));
  }

  void init() {
    worker_ = std::make_unique<BackgroundConversion>(&owner_);
    finished_ = std::make_unique<QSignalSpy>(worker_.get(), &BackgroundConversion::finished);
    boxAtTheEnd_ = true;
    connect(worker_.get(), &BackgroundConversion::finished, this,
            [this] { boxAtTheEnd_ = VisibleProgressBox() != nullptr; });
  }

  void cleanup() {
    worker_.reset();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      QVERIFY2(widget == &owner_ || !widget->isVisible(), widget->metaObject()->className());
    }
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  void resultComesBackWhileTheGuiThreadRunsItsOwnLoop() {
    std::atomic<bool> release{false};
    QThread* workThread = nullptr;
    QVERIFY(worker_->Start([&] {
      workThread = QThread::currentThread();
      WaitFor(release);
      return FailedResult(FailureWithoutBox({.subject = u"/music/a.mp3", .step = "open", .reason = "gone"}));
    }));
    // Start() did not wait for the work; the busy cursor shows meanwhile.
    QVERIFY(worker_->IsRunning());
    QVERIFY(finished_->isEmpty());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    release = true;
    QVERIFY(finished_->wait(5000));
    QVERIFY(workThread != QApplication::instance()->thread());
    QCOMPARE(Result().outcome, ConversionOutcome::kFailed);
    QCOMPARE(Result().messages.at(0).detail.reason, std::string("gone"));
    QVERIFY(!worker_->IsRunning());
    // Quick work shows no progress box at all.
    QVERIFY(!boxAtTheEnd_);
    QVERIFY(owner_.findChildren<ProgressBox*>().isEmpty());
  }

  void oneWorkAtATime() {
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    const auto work = [&] {
      ++runs;
      WaitFor(release);
      return WrittenResult();
    };
    QVERIFY(worker_->Start(work));
    QVERIFY(!worker_->Start(work));
    release = true;
    QVERIFY(finished_->wait(5000));
    QTest::qWait(100);
    QCOMPARE(finished_->size(), 1);
    QCOMPARE(runs.load(), 1);
    // Once it has ended, the next one may start.
    QVERIFY(worker_->Start(work));
    QVERIFY(finished_->wait(5000));
    QCOMPARE(runs.load(), 2);
  }

  // After a second the box names the step, modal, with the owner's title;
  // Escape, its close button and reject() leave it there.
  void longWorkShowsTheStepInABoxNothingCloses() {
    std::atomic<bool> release{false};
    const auto progress = worker_->ProgressCallback();
    QVERIFY(worker_->Start([&] {
      progress(progress::Step::kDecoding, 0.5);
      WaitFor(release);
      return WrittenResult();
    }));
    QTest::qWait(700);
    QVERIFY(VisibleProgressBox() == nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(VisibleProgressBox() != nullptr, 2000);
    ProgressBox* box = VisibleProgressBox();
    QCOMPARE(box->windowTitle(), QStringLiteral("サウンドデータ変換ツール (ソノリカソフト)"));
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    QTRY_COMPARE(box->findChild<QLabel*>()->text(), QStringLiteral("デコード中…"));
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!box->close());
    box->reject();
    QTest::qWait(100);
    QCOMPARE(VisibleProgressBox(), box);
    release = true;
    QVERIFY(finished_->wait(5000));
    QVERIFY(!boxAtTheEnd_);
  }
};

QTEST_MAIN(BackgroundConversionTest)
#include "background_conversion_test.moc"
