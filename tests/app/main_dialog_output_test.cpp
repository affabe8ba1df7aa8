// Choosing where the output goes, offscreen, with a temporary folder standing
// for the SD card: where the folder picker opens, the questions about the
// card's folders, and the output path or the other two results.
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <string>

#include "app/main_dialog.h"
#include "support/dialog_harness.h"

namespace {

// The mount point holds a space and non-ASCII characters, so every path built from card_ in these
// tests carries them too.
constexpr char kCard[] = "/media/user/SD カード";

// Converts the dialog's UTF-16 texts into QString so that they can be compared and joined with Qt
// strings.
QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

QString IconName(os::MessageIcon icon) {
  switch (icon) {
    case os::MessageIcon::None: return "none";
    case os::MessageIcon::Question: return "question";
    case os::MessageIcon::Warning: return "warning";
    case os::MessageIcon::Error: return "error";
  }
  // Only reached for a value outside the four enumerators; it shows up as "?" in a failed
  // comparison instead of being dropped.
  return "?";
}

// "caption|text|icon|buttons" of a box.
QString Describe(const os::MessageBoxRequest& box) {
  // Any buttons value other than Ok is written as "ok-cancel", so the k… constants below only tell
  // the two kinds apart.
  return Q(box.caption) + "|" + Q(box.text) + "|" + IconName(box.icon) + "|" +
         (box.buttons == os::MessageButtons::Ok ? "ok" : "ok-cancel");
}

// Expected descriptions of the boxes, in the Describe() form; tests compare a whole list of them,
// in the order the boxes were shown.
const QString kCreateUserSound = "フォルダ作成の確認|usersoundフォルダを作成しますか?|question|ok-cancel";
const QString kCreateOpening = "フォルダ作成の確認|openingフォルダを作成しますか?|question|ok-cancel";
const QString kCannotCreate = "ERROR|フォルダが作成できませんでした|error|ok";
const QString kOverwriteUserSound =
    "名前をつけて保存の確認|usersound.datは既に存在します。\n上書きしますか?|warning|ok-cancel";
const QString kOverwriteOpening =
    "名前をつけて保存の確認|opening.datは既に存在します。\n上書きしますか?|warning|ok-cancel";

// What ChooseOutput() gives, as "path|kind" ("{card}…/usersound.dat|user"),
// "none" or "cancelled".
QString Describe(const OutputChoice& choice) {
  // Every failure that is not a cancel reads "none", so rows only check whether the user cancelled
  // or the choice failed for some other reason.
  if (!choice) return choice.error().cancelled ? "cancelled" : "none";
  return QString::fromStdString(choice->path) + "|" +
         (choice->kind == SoundKind::kOpening ? "opening" : "user");
}

}  // namespace

class MainDialogOutputTest : public QObject {
  Q_OBJECT

  std::unique_ptr<DialogHarness> h_;
  // Concatenated directly with entries such as "usersound/", which works only because the text
  // already ends in "/".
  QString card_;  // the card's root text, ending in "/"

  // Opens the dialog with one card in a USB reader; the opening kind is
  // chosen when asked for.
  void OpenWithCard(bool opening) {
    // A fresh harness each time; cleanup() drops it after every test function and data row.
    h_ = std::make_unique<DialogHarness>();
    // One USB card-reader disk, its partition and a mount of that partition at kCard, tied
    // together by the device numbers given.
    h_->volumes.AddDisk("sdb", "8:16", FakeVolumeTree::DiskKind::UsbCardReader);
    h_->volumes.AddPartition("sdb", "sdb1", "8:17");
    h_->volumes.AddMount({.mountPoint = kCard, .device = "8:17", .source = "/dev/sdb1"});
    // Read after AddMount, since the root text belongs to that mount.
    card_ = Q(h_->volumes.RootTextOf(kCard));
    h_->Open();
    // The opening radio is disabled until a model allowing it is chosen, so KM520S is chosen
    // before the click; the QVERIFY confirms the click took.
    if (opening) {
      h_->ChooseModel("KM520S");
      QTest::mouseClick(h_->OpeningRadio(), Qt::LeftButton);
      QVERIFY(h_->OpeningRadio()->isChecked());
    }
  }

  // Puts a folder ("name/") or a file ("name") on the card.
  void PutOnCard(const QString& entry) {
    if (entry.endsWith('/')) {
      QVERIFY(QDir().mkpath(card_ + entry));
    } else {
      QFile file(card_ + entry);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // The content "old" is read back in pickedFolder to prove ChooseOutput wrote nothing.
      QVERIFY(file.write("old") == 3);
    }
  }

  QStringList Boxes() const {
    QStringList boxes;
    for (const os::MessageBoxRequest& box : h_->boxes.shown) {
      boxes << Describe(box);
      // A marker line follows any box whose owner is missing or is not the dialog, so the list
      // comparison fails and shows which box it was.
      if (box.owner == nullptr || box.owner->widget != h_->dlg.get()) boxes << "(box not owned by the dialog)";
    }
    return boxes;
  }

  // The one folder-picker request, which must ask for a folder as the
  // program does.
  QString PickerStart() {
    // Returns a description of what went wrong instead of a folder, so QCOMPARE against the
    // expected start shows the reason.
    if (h_->pickers.folderPicks.size() != 1) return "(picker shown " + QString::number(h_->pickers.folderPicks.size()) + " times)";
    const ScriptedFilePickers::FolderPick& pick = h_->pickers.folderPicks[0];
    // This folder picker must have no owning window, unlike the Browse picker in the other tests,
    // which is owned by the dialog.
    if (pick.owner != nullptr) return "(picker owned by a window)";
    if (pick.request.title != QStringLiteral("保存先フォルダーの選択")) return "(title " + pick.request.title + ")";
    return pick.request.startFolder;
  }

 private slots:
  void cleanup() { h_.reset(); }

  // Where the picker opens, and what is asked and made on the way there.
  // "{card}" stands for the card's root text.  The picker is cancelled.
  void startFolder_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("drive");  // "none", "card", "card removed"
    QTest::addColumn<bool>("opening");
    QTest::addColumn<QStringList>("onCard");
    QTest::addColumn<QList<int>>("answers");  // to the boxes, in order; OK after them
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("foldersAfter");  // on the card

    // The answers are stored as ints because the column type is QList<int>; startFolder() turns
    // them back into MessageAnswer.
    const QList<int> none;
    const int ok = int(os::MessageAnswer::Ok);
    const int cancel = int(os::MessageAnswer::Cancel);
    QTest::newRow("no drive chosen: the input file's folder")
        << "/music/ソング 1.wav" << "none" << false << QStringList{} << none << QStringList{}
        << "/music" << QStringList{};
    // The start folder is the input's folder: "/music/ソング 1.wav" gives "/music", "/song.wav" gives
    // "/" rather than an empty text, and "song.wav" gives ".".
    QTest::newRow("input at the file system's root")
        << "/song.wav" << "none" << false << QStringList{} << none << QStringList{} << "/"
        << QStringList{};
    QTest::newRow("input without a folder: the current one")
        << "song.wav" << "none" << false << QStringList{} << none << QStringList{} << "."
        << QStringList{};
    // The card is chosen and then made unreachable, so the start falls back to the input file's
    // folder and no question is asked.
    QTest::newRow("card removed after it was chosen")
        << "/music/a.wav" << "card removed" << false << QStringList{} << none << QStringList{}
        << "/music" << QStringList{};
    QTest::newRow("usersound folder there: no question")
        << "/music/a.wav" << "card" << false << QStringList{"usersound/"} << none << QStringList{}
        << "{card}usersound/" << QStringList{"usersound"};
    QTest::newRow("opening folder there: no question")
        << "/music/a.wav" << "card" << true << QStringList{"opening/"} << none << QStringList{}
        << "{card}opening/" << QStringList{"opening"};
    QTest::newRow("usersound folder made on OK")
        << "/music/a.wav" << "card" << false << QStringList{} << QList<int>{ok}
        << QStringList{kCreateUserSound} << "{card}usersound/" << QStringList{"usersound"};
    // Only the missing opening folder is asked about; foldersAfter is sorted by name, so "opening"
    // comes before the existing "usersound".
    QTest::newRow("opening folder made on OK")
        << "/music/a.wav" << "card" << true << QStringList{"usersound/"} << QList<int>{ok}
        << QStringList{kCreateOpening} << "{card}opening/" << QStringList{"opening", "usersound"};
    // After Cancel the start is the card's root, and no folder appears on the card.
    QTest::newRow("Cancel makes nothing: the card's root")
        << "/music/a.wav" << "card" << true << QStringList{} << QList<int>{cancel}
        << QStringList{kCreateOpening} << "{card}" << QStringList{};
    // A plain file named "usersound" takes the folder's name, so OK leads to the error box; the
    // listing shows directories only, so that file is not in foldersAfter.
    QTest::newRow("folder cannot be made: the card's root")
        << "/music/a.wav" << "card" << false << QStringList{"usersound"} << QList<int>{ok}
        << QStringList{kCreateUserSound, kCannotCreate} << "{card}" << QStringList{};
  }

  void startFolder() {
    QFETCH(QString, input);
    QFETCH(QString, drive);
    QFETCH(bool, opening);
    QFETCH(QStringList, onCard);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, boxes);
    QFETCH(QString, start);
    QFETCH(QStringList, foldersAfter);
    OpenWithCard(opening);
    for (const QString& entry : onCard) PutOnCard(entry);
    if (drive != "none") h_->ChooseDrive(card_.toStdU16String());
    if (drive == "card removed") h_->volumes.SetReachable(kCard, false);
    // Answers are queued before ChooseOutput runs, because each box takes the next answer from the
    // queue as it is shown.
    for (int answer : answers) h_->boxes.answers.push_back(os::MessageAnswer(answer));

    // No folder answer is queued, so every row ends in "cancelled"; the rows differ only in the
    // boxes, the start folder and the folders left behind.
    QCOMPARE(Describe(h_->dlg->ChooseOutput(input.toStdU16String())), QStringLiteral("cancelled"));
    QCOMPARE(Boxes(), boxes);
    // With card_ ending in "/", "{card}usersound/" expands to the root text followed by
    // "usersound/", and "{card}" alone expands to the root itself.
    QCOMPARE(PickerStart(), QString(start).replace("{card}", card_));
    // The folder listing is skipped for the row whose card was made unreachable.
    if (drive != "card removed") {
      // Sorted by name, so each foldersAfter list must be written in alphabetical order.
      QStringList folders = QDir(card_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
      QCOMPARE(folders, foldersAfter);
    }
  }

  // What comes of the folder the user picks.  "{card}" stands for the card's
  // root text, "{folder}" for its "usersound" folder, which is picked.
  void pickedFolder_data() {
    QTest::addColumn<bool>("opening");
    QTest::addColumn<QString>("picked");      // "cancel", "path:" and a local path, or a URL
    QTest::addColumn<QString>("atOutput");    // what is there already: "", "file", "folder", "broken link"
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("result");      // as Describe() gives it

    const QList<int> none;
    const int ok = int(os::MessageAnswer::Ok);
    const int cancel = int(os::MessageAnswer::Cancel);
    QTest::newRow("picker cancelled") << false << "cancel" << "" << none << QStringList{}
                                      << "cancelled";
    QTest::newRow("user sound into a new file")
        << false << "path:{folder}" << "" << none << QStringList{} << "{folder}/usersound.dat|user";
    QTest::newRow("opening into a new file")
        << true << "path:{folder}" << "" << none << QStringList{} << "{folder}/opening.dat|opening";
    QTest::newRow("existing file, OK") << false << "path:{folder}" << "file" << QList<int>{ok}
                                       << QStringList{kOverwriteUserSound}
                                       << "{folder}/usersound.dat|user";
    QTest::newRow("existing file, Cancel") << false << "path:{folder}" << "file"
                                           << QList<int>{cancel}
                                           << QStringList{kOverwriteUserSound} << "none";
    QTest::newRow("existing opening.dat, Cancel")
        << true << "path:{folder}" << "file" << QList<int>{cancel}
        << QStringList{kOverwriteOpening} << "none";
    // A folder that has the output file's name counts as an existing output and brings up the
    // overwrite question.
    QTest::newRow("a folder of the file's name counts")
        << false << "path:{folder}" << "folder" << QList<int>{cancel}
        << QStringList{kOverwriteUserSound} << "none";
    // A dangling symlink counts as present too; Qt's QFile::exists follows links and reports false
    // here, so it would not see this one.
    QTest::newRow("a broken link of the file's name counts")
        << false << "path:{folder}" << "broken link" << QList<int>{ok}
        << QStringList{kOverwriteUserSound} << "{folder}/usersound.dat|user";
    QTest::newRow("a folder given with its final slash")
        << false << "path:{folder}/" << "" << none << QStringList{}
        << "{folder}/usersound.dat|user";
    // Because {card} already ends in "/", the expected path has no doubled slash before
    // usersound.dat.
    QTest::newRow("the card's root, given with its final slash")
        << false << "path:{card}" << "" << none << QStringList{} << "{card}usersound.dat|user";
    QTest::newRow("the file system's root") << false << "file:///" << "" << none
                                            << QStringList{} << "/usersound.dat|user";
    QTest::newRow("a network place gives no path")
        << false << "sftp://server/music" << "" << none << QStringList{} << "none";
    // Picking the output file itself, not a folder, gives "none" and asks nothing, even though the
    // file exists.
    QTest::newRow("a file instead of a folder gives no path")
        << false << "path:{folder}/usersound.dat" << "file" << none << QStringList{} << "none";
    QTest::newRow("a folder that is gone gives no path")
        << false << "path:{folder}/gone" << "" << none << QStringList{} << "none";
  }

  void pickedFolder() {
    QFETCH(bool, opening);
    QFETCH(QString, picked);
    QFETCH(QString, atOutput);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, boxes);
    QFETCH(QString, result);
    OpenWithCard(opening);
    // The usersound folder is made in every row, because it is the folder that the "path:{folder}"
    // rows pick.
    PutOnCard("usersound/");
    const QString folder = card_ + "usersound";
    const QString fileName = opening ? "opening.dat" : "usersound.dat";
    if (atOutput == "file") PutOnCard("usersound/" + fileName);
    if (atOutput == "folder") PutOnCard("usersound/" + fileName + "/");
    // QFile::link(target, linkName) makes the link at the output file's place, pointing at card_ +
    // "nowhere", which is never created.
    if (atOutput == "broken link") QVERIFY(QFile::link(card_ + "nowhere", folder + "/" + fileName));
    const auto expand = [&](QString text) { return text.replace("{folder}", folder).replace("{card}", card_); };
    if (picked != "cancel") {
      // "path:" texts go through fromLocalFile, which percent-encodes the space and the non-ASCII
      // characters of the card path; other texts are parsed as URLs as written.
      h_->pickers.folderAnswers.push_back(picked.startsWith("path:") ? QUrl::fromLocalFile(expand(picked.mid(5)))
                                                                     : QUrl(picked));
    }
    for (int answer : answers) h_->boxes.answers.push_back(os::MessageAnswer(answer));

    // The input is an .mp3 here, yet the expected names are usersound.dat or opening.dat,
    // following the kind and not the input.
    QCOMPARE(Describe(h_->dlg->ChooseOutput(u"/music/a.mp3")), expand(result));
    QCOMPARE(Boxes(), boxes);
    // Nothing is written yet: what was there stays.
    if (atOutput == "file") {
      QFile file(folder + "/" + fileName);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll(), QByteArray("old"));
    }
  }

  // A folder whose name is not UTF-8, picked: the output path keeps its
  // bytes.
  void pickedFolderKeepsTheBytesOfItsName() {
    OpenWithCard(false);
    // The card part comes as UTF-8 from toStdString(); the bytes appended to it are left raw.
    const std::string folder = card_.toStdString() + "\xE9t\xE9";
    QVERIFY(std::filesystem::create_directory(folder));
    // toPercentEncoding("/") keeps the slashes and escapes every other byte outside the unreserved
    // set, so the URL text is ASCII and fromLatin1 keeps it exact.
    h_->pickers.folderAnswers.push_back(
        QUrl(QStringLiteral("file://") +
             QString::fromLatin1(QByteArray::fromStdString(folder).toPercentEncoding("/"))));
    const OutputChoice choice = h_->dlg->ChooseOutput(u"/music/a.wav");
    QVERIFY(choice.has_value());
    // Compared as std::string, so the check is on bytes and no conversion through QString can hide
    // a change.
    QCOMPARE(choice->path, folder + "/usersound.dat");
  }

  // The sub-folder follows the kind before the picker; the file name and the
  // kind of the output follow the kind after it.
  void kindSwitchedWhilePicking_data() {
    QTest::addColumn<bool>("openingBefore");
    QTest::newRow("user sound to opening") << false;
    QTest::newRow("opening to user sound") << true;
  }

  void kindSwitchedWhilePicking() {
    QFETCH(bool, openingBefore);
    OpenWithCard(openingBefore);
    // When the test starts with user sound, a model allowing opening must still be chosen, or the
    // mid-pick click on the disabled opening radio would do nothing.
    if (!openingBefore) h_->ChooseModel("KM520S");  // allows the opening kind
    PutOnCard("usersound/");
    // Both kind folders exist beforehand, so neither kind asks to create a folder; the empty box
    // list at the end relies on this.
    PutOnCard("opening/");
    h_->ChooseDrive(card_.toStdU16String());
    QRadioButton* switchTo = openingBefore ? h_->UserSoundRadio() : h_->OpeningRadio();
    // The callback runs while the picker is open, inside ChooseOutput, while switchTo is still in
    // scope, so capturing it by reference holds.
    h_->pickers.whilePicking = [&] { QTest::mouseClick(switchTo, Qt::LeftButton); };
    // A separate folder, so the picked path cannot be mistaken for either kind's folder.
    const QString picked = card_ + "picked";
    QVERIFY(QDir().mkpath(picked));
    h_->pickers.folderAnswers.push_back(QUrl::fromLocalFile(picked));

    const OutputChoice result = h_->dlg->ChooseOutput(u"/music/a.wav");
    QCOMPARE(PickerStart(), card_ + (openingBefore ? "opening/" : "usersound/"));
    QCOMPARE(Describe(result),
             picked + (openingBefore ? "/usersound.dat|user" : "/opening.dat|opening"));
    QVERIFY(h_->boxes.shown.empty());
  }
};

// QTEST_MAIN creates the application and runs each private slot in turn; the .moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(MainDialogOutputTest)
#include "main_dialog_output_test.moc"
