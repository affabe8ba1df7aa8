// Work run off the GUI thread: the result comes back, the GUI thread keeps
// handling timers and posted work, a long run shows a modal progress box
// naming its step, and a message box asked for by the work is shown on the
// GUI thread.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/conversion_worker.h"
#include "app/qt_message_boxes.h"
#include "progress/conversion_progress.h"

namespace {

// Waits, off the GUI thread, until `flag` is set.
void WaitFor(const std::atomic<bool>& flag) {
  while (!flag.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

class ConversionWorkerTest : public QObject {
  Q_OBJECT

 private slots:
  void returnsTheResultOfWorkDoneOnAnotherThread() {
    QWidget owner;
    for (const bool expected : {true, false}) {
      QThread* workThread = nullptr;
      const bool result = RunOffGuiThread(&owner, [&] {
        workThread = QThread::currentThread();
        return expected;
      });
      QCOMPARE(result, expected);
      QVERIFY(workThread != QApplication::instance()->thread());
    }
    QVERIFY(QApplication::topLevelWidgets().size() == 1);  // no progress box left
  }

  void longWorkShowsTheStepWhileInputWaits() {
    QWidget owner;
    owner.show();
    std::atomic<bool> release{false};
    bool timerRan = false;
    QString label;
    bool modal = false;
    // Timers and posted work run during the conversion.
    QTimer::singleShot(1500, [&] {
      timerRan = true;
      auto* box = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
      if (box != nullptr) {
        label = box->findChild<QLabel*>()->text();
        modal = box->isModal();
      }
      release = true;
    });
    const bool result = RunOffGuiThread(&owner, [&] {
      progress::Report(progress::Step::kDecoding, 0.5);
      WaitFor(release);
      return true;
    });
    QVERIFY(result);
    QVERIFY(timerRan);
    QCOMPARE(label, QStringLiteral("デコード中…"));
    QVERIFY(modal);
    QCOMPARE(QApplication::topLevelWidgets().size(), 1);  // the box is gone
  }

  void aBoxAskedForByTheWorkIsShownOnTheGuiThread() {
    QWidget owner;
    QtMessageBoxes boxes;
    QThread* boxThread = nullptr;
    QTimer::singleShot(50, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      boxThread = box->thread();
      box->button(QMessageBox::Ok)->click();
    });
    const bool result = RunOffGuiThread(&owner, [&] {
      return boxes.Show({.text = u"取り扱えないファイル形式です", .caption = u"ERROR"}) ==
             os::MessageAnswer::Ok;
    });
    QVERIFY(result);
    QCOMPARE(boxThread, QApplication::instance()->thread());
  }
};

QTEST_MAIN(ConversionWorkerTest)
#include "conversion_worker_test.moc"
