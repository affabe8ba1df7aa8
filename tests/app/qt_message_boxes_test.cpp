// The message boxes a user sees: caption, text, buttons, icon, owner, and
// the answer for each way of closing them.
#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTemporaryFile>
#include <QTimer>
#include <unistd.h>
#include <cerrno>
#include <functional>

#include "app/owner_window.h"
#include "app/qt_message_boxes.h"
#include "support/dialog_harness.h"

using os::MessageAnswer;
using os::MessageButtons;
using os::MessageIcon;

// These declarations let the three enums serve as QTest data columns and be read with QFETCH.
Q_DECLARE_METATYPE(os::MessageButtons)
Q_DECLARE_METATYPE(os::MessageIcon)
Q_DECLARE_METATYPE(os::MessageAnswer)

class QtMessageBoxesTest : public QObject {
  Q_OBJECT

  // Runs `inspect` on the box as soon as it is on screen.
  static void WhenShown(std::function<void(QMessageBox&)> inspect) {
    // The zero timer fires inside the box's own modal loop, after Show has put the box up.
    QTimer::singleShot(0, [inspect] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      inspect(*box);
    });
  }

  // What a screen reader reads in `window`: its texts and buttons, in the
  // order the box made them.
  static QStringList AccessibleTexts(QAccessibleInterface* window) {
    // The tree is walked depth first, so each element's name comes before its children's. Only
    // static texts and buttons with a non-empty name are kept. For the detail test this gives the
    // text, then "OK", then the reason line.
    QStringList texts;
    for (int i = 0; i < window->childCount(); ++i) {
      QAccessibleInterface* child = window->child(i);
      const QString text = child->text(QAccessible::Name);
      if ((child->role() == QAccessible::StaticText || child->role() == QAccessible::Button) &&
          !text.isEmpty()) {
        texts << text;
      }
      texts << AccessibleTexts(child);
    }
    return texts;
  }

 private slots:
  void cleanup() { ExpectNoWindowLeft(); }

  // A box with only OK answers Ok however it is closed, including Escape and the close box. An
  // OK/Cancel box answers Cancel for Cancel, Escape and the close box. Icon None maps to
  // QMessageBox::NoIcon, and Error maps to Critical.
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
    // The owner is shown and wrapped in an OwnerWindow, and the box must then be a modal child of
    // that widget.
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
    // Checking this proves the inspection ran, since failures inside the timer lambda do not end
    // the test by themselves.
    QVERIFY(inspected);
    QCOMPARE(got, answer);
  }

  void boxWithoutOwnerStaysOnTop() {
    bool inspected = false;
    WhenShown([&](QMessageBox& box) {
      inspected = true;
      QCOMPARE(box.parentWidget(), nullptr);
      QVERIFY(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
      // The text must stay exactly as given and be shown as plain text, so angle brackets appear
      // literally.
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
    // The wait cursor stands in for a busy stretch that is already running when the box comes up.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Qt::CursorShape whileShown = Qt::WaitCursor;
    WhenShown([&](QMessageBox& box) {
      const QCursor* cursor = QGuiApplication::overrideCursor();
      // BlankCursor marks that there was no override at all, which then fails the comparison with
      // the arrow.
      whileShown = cursor ? cursor->shape() : Qt::BlankCursor;
      box.button(QMessageBox::Ok)->click();
    });
    QtMessageBoxes service;
    QCOMPARE(service.Show({.text = u"ファイルが開けません", .caption = u"ERROR"}), MessageAnswer::Ok);
    QCOMPARE(whileShown, Qt::ArrowCursor);
    // After the answer, the wait cursor must be back on top. Restoring it once must empty the
    // override stack, which proves the box left no override of its own behind.
    QVERIFY(QGuiApplication::overrideCursor() != nullptr);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  }

  // The box keeps its fixed text and shows the why under it, as it stands
  // (a path that looks like markup too), on one line while it is short; a
  // screen reader reads both.  The same goes to standard error, one line.
  void detailShowsUnderTheTextAndInTheLog() {
    QTemporaryFile log;
    QVERIFY(log.open());
    // Standard error is pointed at the temporary file for the duration of Show, and the saved
    // descriptor puts it back afterwards.
    const int savedStderr = ::dup(STDERR_FILENO);
    QVERIFY(::dup2(log.handle(), STDERR_FILENO) >= 0);
    // The expected line joins subject, step and reason with ": ". The subject is kept even where
    // it looks like markup.
    const QString why = "/music/<b>曲</b>.wav: open: Permission denied";
    QStringList read;
    bool whyFits = false;
    WhenShown([&](QMessageBox& box) {
      read = AccessibleTexts(QAccessible::queryAccessibleInterface(&box));
      for (auto* label : box.findChildren<QLabel*>()) {
        // The label showing the informative text must be at least as wide as the whole reason
        // line, so the line is not wrapped.
        if (label->text() == box.informativeText()) {
          whyFits = label->width() >= label->fontMetrics().horizontalAdvance(why);
        }
      }
      // The reason goes only into the informative text, never into the expandable details.
      QVERIFY(box.detailedText().isEmpty());
      box.button(QMessageBox::Ok)->click();
    });
    QtMessageBoxes boxes;
    boxes.Show({.text = u"ファイルが開けません",
                .caption = u"ERROR",
                .detail = {.subject = u"/music/<b>曲</b>.wav",
                           .step = "open",
                           .reason = "Permission denied"}});
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    QCOMPARE(read, (QStringList{"ファイルが開けません", "OK", why}));
    QVERIFY(whyFits);
    log.seek(0);
    // The log gets one line: the program-name prefix, the fixed text, the reason, and a newline.
    QCOMPARE(QString::fromUtf8(log.readAll()),
             "sonvexa: ファイルが開けません: " + why + "\n");
  }

  // The system's reason in the user's language, where the C library has it.
  void systemReasonInTheUsersLanguage() {
    // The test is skipped where the C library's Japanese message catalog is not installed.
    if (!QFile::exists("/usr/share/locale/ja/LC_MESSAGES/libc.mo")) {
      QSKIP("no Japanese texts of the C library (libc-l10n)");
    }
    const QByteArray lang = qgetenv("LANG");
    const QByteArray language = qgetenv("LANGUAGE");
    // LANG is kept as a UTF-8 C locale while LANGUAGE asks for Japanese messages. Both values are
    // put back after Show.
    qputenv("LANG", "C.UTF-8");
    qputenv("LANGUAGE", "ja");
    QStringList read;
    WhenShown([&](QMessageBox& box) {
      read = AccessibleTexts(QAccessible::queryAccessibleInterface(&box));
      box.button(QMessageBox::Ok)->click();
    });
    QtMessageBoxes boxes;
    boxes.Show(os::ErrorBox(u"ファイルが開けません", nullptr,
                            os::SystemFailure(u"/music/曲.wav", "open", ENOENT)));
    qputenv("LANG", lang);
    qputenv("LANGUAGE", language);
    QCOMPARE(read, (QStringList{"ファイルが開けません", "OK",
                                "/music/曲.wav: open: そのようなファイルやディレクトリはありません"}));
  }

  void boxOutsideABusyStretchLeavesTheCursorAlone() {
    // The flag starts true, so the check fails if the inspection never runs. With no busy stretch,
    // the box must not add a cursor override.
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
