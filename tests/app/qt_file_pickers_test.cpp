// The pickers the program shows, offscreen.  The file-open picker: its
// title, its type list, where it opens, what it lists, and what it returns.
// The folder picker: its title, where it opens, folders only, and what it
// returns.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <functional>

#include "app/qt_file_pickers.h"
#include "support/dialog_harness.h"

// The temporary folder dir_ is filled once in initTestCase and shared by every test function.
// QtTest runs the slots in declaration order, so folders made by one test (usersound, then "SD
// カード") are still there for the tests after it.
class QtFilePickersTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  // The picker should show these four descriptions as they stand. Each description's pattern list,
  // not the text in its brackets, decides which files are listed.
  static FileOpenRequest Request(const QString& folder) {
    return {.title = QStringLiteral("変換する音楽ファイルを選択してください"),
            .filters = {{QStringLiteral("Audio Files(*.mp3;*.wav)"), {"*.mp3", "*.wav"}},
                        {QStringLiteral("MP3 Files(*.mp3)"), {"*.mp3"}},
                        {QStringLiteral("Audio WAV Files(*.wav)"), {"*.wav"}},
                        {QStringLiteral("その他の音声ファイル"), {"*.flac", "*.ogg", "*.wv"}}},
            .startFolder = folder};
  }

  // Call this before the blocking Pick call. The zero timer fires inside the picker's own modal
  // event loop, once the picker is the active modal widget. A failing QVERIFY here only returns
  // from the lambda, so the test function must check afterwards that `act` really ran.
  static void WhenShown(std::function<void(QFileDialog&)> act) {
    QTimer::singleShot(0, [act] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      act(*dialog);
      // A failed check leaves the picker open: close it, or the test hangs.
      if (QTest::currentTestFailed()) dialog->reject();
    });
  }

  // The names the dialog's list offers (enabled items) in its current folder.
  static QStringList ListedNames(QFileDialog& dialog) {
    // The list view found by object name may be missing. Returning an empty list then makes
    // QTRY_COMPARE fail instead of crashing.
    auto* list = dialog.findChild<QListView*>("listView");
    QStringList names;
    if (!list) return names;
    const QAbstractItemModel* model = list->model();
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
      const QModelIndex index = model->index(row, 0, root);
      // Only enabled rows count, so names the picker shows greyed out are not treated as listed.
      if (model->flags(index).testFlag(Qt::ItemIsEnabled)) names << index.data().toString();
    }
    // Sorting makes the comparison independent of the model's row order, for example SONG.MP3,
    // b.wav, c.Wav.
    names.sort();
    return names;
  }

  // accept is virtual, so this call still reaches the picker's own accept. That accept checks the
  // typed name as the Open button would, which lets the missing-folder refusal test see the
  // warning.
  static void TypeAndAccept(QFileDialog& dialog, const QString& name) {
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(edit);
    edit->setText(name);
    // As the Open button does.
    static_cast<QDialog&>(dialog).accept();
  }

 private slots:
  void cleanup() { ExpectNoWindowLeft(); }

  void initTestCase() {
    QVERIFY(dir_.isValid());
    // The files are empty because only their names matter. Mixed-case extensions test matching in
    // any case, while notes.txt and the near-miss song.mp3x must never be listed by an audio
    // filter.
    for (const char* name : {"SONG.MP3", "b.wav", "c.Wav", "notes.txt", "song.mp3x", "d.FLAC", "e.ogg",
                             "f.wv"}) {
      QFile file(dir_.filePath(QString::fromUtf8(name)));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
  }

  void showsTheRequestAndListsAudioFilesInAnyCase() {
    bool inspected = false;
    WhenShown([&](QFileDialog& dialog) {
      inspected = true;
      QCOMPARE(dialog.windowTitle(), QStringLiteral("変換する音楽ファイルを選択してください"));
      QCOMPARE(dialog.directory().absolutePath(), dir_.path());
      QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
      QCOMPARE(dialog.nameFilters().size(), 4);
      QVERIFY(dialog.selectedNameFilter().startsWith(QStringLiteral("Audio Files(*.mp3;*.wav)")));
      // The type list shows the descriptions as they are.
      auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
      QVERIFY(types);
      QCOMPARE(types->itemText(0), QStringLiteral("Audio Files(*.mp3;*.wav)"));
      QCOMPARE(types->itemText(1), QStringLiteral("MP3 Files(*.mp3)"));
      QCOMPARE(types->itemText(2), QStringLiteral("Audio WAV Files(*.wav)"));
      QCOMPARE(types->itemText(3), QStringLiteral("その他の音声ファイル"));
      // QTRY_ retries because the folder model fills in the background. With the first filter,
      // SONG.MP3 and c.Wav match *.mp3 and *.wav despite their case, while song.mp3x does not.
      QTRY_COMPARE(ListedNames(dialog), (QStringList{"SONG.MP3", "b.wav", "c.Wav"}));
      dialog.selectNameFilter(dialog.nameFilters().at(1));
      QTRY_COMPARE(ListedNames(dialog), QStringList{"SONG.MP3"});
      dialog.selectNameFilter(dialog.nameFilters().at(3));
      QTRY_COMPARE(ListedNames(dialog), (QStringList{"d.FLAC", "e.ogg", "f.wv"}));
      // Rejecting is what makes PickFileToOpen return std::nullopt, as checked below.
      dialog.reject();
    });
    QtFilePickers pickers;
    QCOMPARE(pickers.PickFileToOpen(nullptr, Request(dir_.path())), std::nullopt);
    QVERIFY(inspected);
  }

  void returnsTheChosenFile() {
    WhenShown([](QFileDialog& dialog) { TypeAndAccept(dialog, "b.wav"); });
    QtFilePickers pickers;
    QCOMPARE(pickers.PickFileToOpen(nullptr, Request(dir_.path())), dir_.filePath("b.wav"));
  }

  // The name does not exist yet, but the folder does. The picker accepts it and returns the full
  // path.
  void returnsANewNameInAnExistingFolder() {
    WhenShown([](QFileDialog& dialog) { TypeAndAccept(dialog, "not-yet.mp3"); });
    QtFilePickers pickers;
    QCOMPARE(pickers.PickFileToOpen(nullptr, Request(dir_.path())),
             dir_.filePath("not-yet.mp3"));
  }

  void refusesAMissingFolder() {
    bool stayedOpen = false;
    WhenShown([&](QFileDialog& dialog) {
      // The refusal is a warning box in front of the picker.
      QTimer::singleShot(0, [&] {
        auto* warning = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!warning) {
          dialog.reject();
          QFAIL("no warning box");
        }
        warning->accept();
        // A further zero timer runs after the warning closes. If the picker is still visible then,
        // it refused the name; rejecting it then gives nullopt.
        QTimer::singleShot(0, [&] {
          stayedOpen = dialog.isVisible();
          dialog.reject();
        });
      });
      TypeAndAccept(dialog, dir_.filePath("missing/song.mp3"));
    });
    QtFilePickers pickers;
    QCOMPARE(pickers.PickFileToOpen(nullptr, Request(dir_.path())), std::nullopt);
    QVERIFY(stayedOpen);
  }

  static FolderPickRequest FolderRequest(const QString& folder) {
    return {.title = QStringLiteral("保存先フォルダーの選択"), .startFolder = folder};
  }

  void folderPickerShowsTheRequestAndOnlyFolders() {
    // usersound is the only folder in dir_ at this point, so it is the only expected name. None of
    // the eight files may appear.
    QVERIFY(QDir(dir_.path()).mkpath("usersound"));
    bool inspected = false;
    WhenShown([&](QFileDialog& dialog) {
      inspected = true;
      QCOMPARE(dialog.windowTitle(), QStringLiteral("保存先フォルダーの選択"));
      QCOMPARE(dialog.directory().absolutePath(), dir_.path());
      QCOMPARE(dialog.fileMode(), QFileDialog::Directory);
      QVERIFY(dialog.testOption(QFileDialog::ShowDirsOnly));
      // Without an owner it belongs to no window and stays in front.
      QCOMPARE(dialog.parentWidget(), nullptr);
      QVERIFY(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
      QTRY_COMPARE(ListedNames(dialog), QStringList{"usersound"});
      dialog.reject();
    });
    QtFilePickers pickers;
    QCOMPARE(pickers.PickFolder(nullptr, FolderRequest(dir_.path())), std::nullopt);
    QVERIFY(inspected);
  }

  void folderPickerReturnsThePickedFolder() {
    const QString folder = dir_.filePath("SD カード");
    QVERIFY(QDir().mkpath(folder));
    // The full path, with its space and non-ASCII name, is typed, and the result comes back as a
    // file URL.
    WhenShown([&](QFileDialog& dialog) { TypeAndAccept(dialog, folder); });
    QtFilePickers pickers;
    QCOMPARE(pickers.PickFolder(nullptr, FolderRequest(dir_.path())), QUrl::fromLocalFile(folder));
  }

  void folderPickerOpensElsewhereWhenTheStartFolderIsGone() {
    // "gone" is never created. The test only requires that the picker opens on some folder that
    // exists.
    const QString gone = dir_.filePath("gone");
    bool inspected = false;
    WhenShown([&](QFileDialog& dialog) {
      inspected = true;
      QVERIFY(QFileInfo(dialog.directory().absolutePath()).isDir());
      dialog.reject();
    });
    QtFilePickers pickers;
    QCOMPARE(pickers.PickFolder(nullptr, FolderRequest(gone)), std::nullopt);
    QVERIFY(inspected);
  }

  // Qt's own texts of the pickers (their buttons, for one) follow the user's
  // language when Qt's translations are installed, as the program installs
  // them.
  void pickersSpeakJapanese() {
    QTranslator qtTexts;
    // QVERIFY2 stops the test with the message when the Japanese qtbase catalog cannot be loaded.
    QVERIFY2(qtTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)),
             "Qt's Japanese texts are missing (Debian: qt6-translations-l10n)");
    // The translator is installed before the picker is built, so the picker's buttons take their
    // texts from it.
    QVERIFY(QCoreApplication::installTranslator(&qtTexts));
    QString cancel;
    WhenShown([&](QFileDialog& dialog) {
      auto* buttons = dialog.findChild<QDialogButtonBox*>();
      // If the button box or Cancel button is missing, `cancel` stays empty and the final
      // comparison fails instead of crashing.
      if (buttons && buttons->button(QDialogButtonBox::Cancel)) {
        cancel = buttons->button(QDialogButtonBox::Cancel)->text();
      }
      dialog.reject();
    });
    QtFilePickers pickers;
    QCOMPARE(pickers.PickFolder(nullptr, FolderRequest(dir_.path())), std::nullopt);
    // The translator is removed before the comparison, so the texts of later tests do not depend
    // on this outcome.
    QCoreApplication::removeTranslator(&qtTexts);
    QCOMPARE(cancel, QStringLiteral("キャンセル"));
  }
};

QTEST_MAIN(QtFilePickersTest)
#include "qt_file_pickers_test.moc"
