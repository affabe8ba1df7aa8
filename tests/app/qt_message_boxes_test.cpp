// The message boxes a user sees: caption, text, buttons, icon, owner, and
// the answer for each way of closing them.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTemporaryFile>
#include <QTimer>
#include <unistd.h>
#include <functional>

#include "app/owner_window.h"
#include "app/qt_message_boxes.h"
#include "support/dialog_harness.h"

using os::MessageAnswer;
using os::MessageButtons;
using os::MessageIcon;

Q_DECLARE_METATYPE(os::MessageButtons)
Q_DECLARE_METATYPE(os::MessageIcon)
Q_DECLARE_METATYPE(os::MessageAnswer)

class QtMessageBoxesTest : public QObject {
  Q_OBJECT

  // Runs `inspect` on the box as soon as it is on screen.
  static void WhenShown(std::function<void(QMessageBox&)> inspect) {
    QTimer::singleShot(0, [inspect] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      inspect(*box);
    });
  }

 private slots:
  void cleanup() { ExpectNoWindowLeft(); }

  void boxes_data() {
    QTest::addColumn<MessageButtons>("buttons");
    QTest::addColumn<MessageIcon>("icon");
    QTest::addColumn<QString>("action");  // "ok", "cancel", "escape", "close"
    QTest::addColumn<MessageAnswer>("answer");
    QTest::addColumn<int>("qtIcon");
    QTest::newRow("error box, OK") << MessageButtons::Ok << MessageIcon::None << "ok"
                                   << MessageAnswer::Ok << int(QMessageBox::NoIcon);
    QTest::newRow("error box, Escape") << MessageButtons::Ok << MessageIcon::None << "escape"
                                       << MessageAnswer::Ok << int(QMessageBox::NoIcon);
    QTest::newRow("error box, close box") << MessageButtons::Ok << MessageIcon::Error << "close"
                                          << MessageAnswer::Ok << int(QMessageBox::Critical);
    QTest::newRow("question, OK") << MessageButtons::OkCancel << MessageIcon::Question << "ok"
                                  << MessageAnswer::Ok << int(QMessageBox::Question);
    QTest::newRow("question, Cancel") << MessageButtons::OkCancel << MessageIcon::Question
                                      << "cancel" << MessageAnswer::Cancel
                                      << int(QMessageBox::Question);
    QTest::newRow("warning, Escape") << MessageButtons::OkCancel << MessageIcon::Warning
                                     << "escape" << MessageAnswer::Cancel
                                     << int(QMessageBox::Warning);
    QTest::newRow("warning, close box") << MessageButtons::OkCancel << MessageIcon::Warning
                                        << "close" << MessageAnswer::Cancel
                                        << int(QMessageBox::Warning);
  }

  void boxes() {
    QFETCH(MessageButtons, buttons);
    QFETCH(MessageIcon, icon);
    QFETCH(QString, action);
    QFETCH(MessageAnswer, answer);
    QFETCH(int, qtIcon);
    QWidget owner;
    owner.show();
    os::OwnerWindow ownerWindow{&owner};
    bool inspected = false;
    WhenShown([&](QMessageBox& box) {
      inspected = true;
      QCOMPARE(box.windowTitle(), QStringLiteral("フォルダ作成の確認"));
      QCOMPARE(box.text(), QStringLiteral("usersoundフォルダを作成しますか?"));
      QCOMPARE(int(box.icon()), qtIcon);
      QCOMPARE(box.parentWidget(), &owner);
      QVERIFY(box.isModal());
      const QMessageBox::StandardButtons expected =
          buttons == MessageButtons::Ok ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel;
      QCOMPARE(box.standardButtons(), expected);
      if (action == "ok") {
        box.button(QMessageBox::Ok)->click();
      } else if (action == "cancel") {
        box.button(QMessageBox::Cancel)->click();
      } else if (action == "escape") {
        QTest::keyClick(&box, Qt::Key_Escape);
      } else {
        box.close();
      }
    });
    QtMessageBoxes service;
    const MessageAnswer got = service.Show({.text = u"usersoundフォルダを作成しますか?",
                                            .caption = u"フォルダ作成の確認",
                                            .buttons = buttons,
                                            .icon = icon,
                                            .owner = &ownerWindow});
    QVERIFY(inspected);
    QCOMPARE(got, answer);
  }

  void boxWithoutOwnerStaysOnTop() {
    bool inspected = false;
    WhenShown([&](QMessageBox& box) {
      inspected = true;
      QCOMPARE(box.parentWidget(), nullptr);
      QVERIFY(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
      QCOMPARE(box.text(), QStringLiteral("<b>not markup</b>"));
      QCOMPARE(box.textFormat(), Qt::PlainText);
      box.button(QMessageBox::Ok)->click();
    });
    QtMessageBoxes service;
    QCOMPARE(service.Show({.text = u"<b>not markup</b>", .caption = u"ERROR"}), MessageAnswer::Ok);
    QVERIFY(inspected);
  }

  // A box that a busy stretch brings up shows the ordinary arrow; the busy
  // cursor comes back once it is answered.
  void boxInABusyStretchShowsTheArrow() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Qt::CursorShape whileShown = Qt::WaitCursor;
    WhenShown([&](QMessageBox& box) {
      const QCursor* cursor = QGuiApplication::overrideCursor();
      whileShown = cursor ? cursor->shape() : Qt::BlankCursor;
      box.button(QMessageBox::Ok)->click();
    });
    QtMessageBoxes service;
    QCOMPARE(service.Show({.text = u"ファイルが開けません", .caption = u"ERROR"}), MessageAnswer::Ok);
    QCOMPARE(whileShown, Qt::ArrowCursor);
    QVERIFY(QGuiApplication::overrideCursor() != nullptr);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  }

  // The box keeps its fixed text; the why goes to standard error, one line.
  void detailGoesToTheLogNotTheBox() {
    QTemporaryFile log;
    QVERIFY(log.open());
    const int savedStderr = ::dup(STDERR_FILENO);
    QVERIFY(::dup2(log.handle(), STDERR_FILENO) >= 0);
    WhenShown([](QMessageBox& box) {
      QCOMPARE(box.text(), QStringLiteral("ファイルが開けません"));
      QVERIFY(box.detailedText().isEmpty());
      box.button(QMessageBox::Ok)->click();
    });
    QtMessageBoxes boxes;
    boxes.Show({.text = u"ファイルが開けません",
                .caption = u"ERROR",
                .detail = {.subject = u"/music/曲.wav", .step = "open", .reason = "Permission denied"}});
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    log.seek(0);
    QCOMPARE(QString::fromUtf8(log.readAll()),
             QStringLiteral("sonvexa: ファイルが開けません: /music/曲.wav: open: Permission denied\n"));
  }

  void boxOutsideABusyStretchLeavesTheCursorAlone() {
    bool overriddenWhileShown = true;
    WhenShown([&](QMessageBox& box) {
      overriddenWhileShown = QGuiApplication::overrideCursor() != nullptr;
      box.button(QMessageBox::Ok)->click();
    });
    QtMessageBoxes service;
    QCOMPARE(service.Show({.text = u"出力が完了しました", .caption = u"終了"}), MessageAnswer::Ok);
    QVERIFY(!overriddenWhileShown);
  }
};

QTEST_MAIN(QtMessageBoxesTest)
#include "qt_message_boxes_test.moc"
