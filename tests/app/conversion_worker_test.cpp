// Work run off the GUI thread: Start() returns at once and the result comes
// back by a signal while the GUI thread runs its own loop; one work at a
// time; a long run shows a modal progress box naming its step that nothing
// closes; a message box asked for by the work is shown on the GUI thread and
// the progress box keeps out of its way; the progress box is gone before
// the end is told.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/conversion_worker.h"
#include "app/progress_box.h"
#include "app/qt_message_boxes.h"
#include "convert/conversion_result.h"
#include "progress/conversion_progress.h"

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

bool AMessageBoxIsVisible() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible()) return true;
  }
  return false;
}

// Notes every moment a progress box and a message box would be on screen
// together, and how often a progress box was shown.
class OverlapWatch final : public QObject {
 public:
  OverlapWatch() { QApplication::instance()->installEventFilter(this); }
  ~OverlapWatch() override { QApplication::instance()->removeEventFilter(this); }

  int progressShows = 0;
  QStringList overlaps;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Filters installed later run first: by now the worker has seen it.
    if (event->type() == QEvent::Show && qobject_cast<ProgressBox*>(watched) != nullptr) {
      ++progressShows;
      if (AMessageBoxIsVisible()) overlaps << "progress box shown over a message box";
    }
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr &&
        VisibleProgressBox() != nullptr) {
      overlaps << "message box shown under a progress box";
    }
    return false;
  }
};

}  // namespace

class ConversionWorkerTest : public QObject {
  Q_OBJECT

  QWidget owner_;
  std::unique_ptr<ConversionWorker> worker_;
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
    worker_ = std::make_unique<ConversionWorker>(&owner_);
    finished_ = std::make_unique<QSignalSpy>(worker_.get(), &ConversionWorker::finished);
    boxAtTheEnd_ = true;
    connect(worker_.get(), &ConversionWorker::finished, this,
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

  // A box of the work, open past the second: no progress box while it is
  // open, and none after it when the work ends within a second of its
  // answer.  Then a box that comes while the progress box shows: the
  // progress box goes for as long as it is open and comes back a second
  // after, while the work goes on.
  void boxesOfTheWorkKeepTheProgressBoxAway() {
    QtMessageBoxes boxes;
    OverlapWatch watch;
    QThread* boxThread = nullptr;
    int answered = 0;
    // The user reads each box for a while, then presses OK.  (The box runs
    // a loop of its own: what happens while it is open is seen from here.)
    const auto answerAfter = [&](int ms) {
      QTimer::singleShot(ms, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        boxThread = box->thread();
        QVERIFY(VisibleProgressBox() == nullptr);
        box->button(QMessageBox::Ok)->click();
        ++answered;
      });
    };
    answerAfter(1800);
    QVERIFY(worker_->Start([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      boxes.Show({.text = u"ファイルが開けません", .caption = u"ERROR"});
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return EndedResult(ConversionOutcome::kFailed);
    }));
    QVERIFY(finished_->wait(5000));
    QCOMPARE(answered, 1);
    QCOMPARE(boxThread, QApplication::instance()->thread());
    QCOMPARE(watch.progressShows, 0);

    std::atomic<bool> asked{false};
    std::atomic<bool> release{false};
    QVERIFY(worker_->Start([&] {
      WaitFor(asked);
      boxes.Show({.text = u"保存ファイルに書き込めません", .caption = u"ERROR"});
      WaitFor(release);
      return EndedResult(ConversionOutcome::kFailed);
    }));
    QTRY_VERIFY_WITH_TIMEOUT(VisibleProgressBox() != nullptr, 2000);
    answerAfter(1500);
    asked = true;
    QTRY_VERIFY_WITH_TIMEOUT(answered == 2, 4000);
    QTest::qWait(700);
    QVERIFY(VisibleProgressBox() == nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(VisibleProgressBox() != nullptr, 1000);
    release = true;
    QVERIFY(finished_->wait(5000));
    QCOMPARE(watch.progressShows, 2);
    QVERIFY2(watch.overlaps.isEmpty(), qPrintable(watch.overlaps.join("; ")));
    QVERIFY(!boxAtTheEnd_);
  }
};

QTEST_MAIN(ConversionWorkerTest)
#include "conversion_worker_test.moc"
