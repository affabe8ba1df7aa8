// The Convert command offscreen, with a temporary folder standing for the SD
// card: every outcome with its one summary box, the poll timer and the busy
// cursor around it, and whole conversions of WAV and MP3 fixtures started by
// clicking "変換する".
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/main_dialog.h"
#include "app/progress_box.h"
#include "support/dialog_harness.h"
#include "support/mp3_fixture_tones.h"
#include "support/riff_builder.h"

Q_DECLARE_METATYPE(KnownTone)

namespace {

constexpr char kCard[] = "/media/user/CARD";
const QString kFixtures = QStringLiteral(SONVEXA_TEST_DATA_DIR);

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// The cursor that the whole program shows now, if it overrides the usual.
QString OverrideCursorName() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  if (cursor == nullptr) return "usual";
  return cursor->shape() == Qt::WaitCursor ? "busy" : "other";
}

// The samples of a raw 16-bit little-endian mono file, of full scale 1.0.
std::vector<double> Samples(const QByteArray& raw) {
  std::vector<double> samples;
  for (qsizetype i = 0; i + 1 < raw.size(); i += 2) {
    const auto low = static_cast<std::uint8_t>(raw[i]);
    const auto high = static_cast<std::uint8_t>(raw[i + 1]);
    samples.push_back(static_cast<std::int16_t>(low | (high << 8)) / 32768.0);
  }
  return samples;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot read)");
}

}  // namespace

class MainDialogConvertTest : public QObject {
  Q_OBJECT

  std::unique_ptr<DialogHarness> h_;
  std::unique_ptr<QTemporaryDir> music_;
  QString card_;  // the card's root text, ending in "/"
  // What the boxes and the picker saw while they were up.
  QStringList seen_;

  void OpenWithCard() {
    h_ = std::make_unique<DialogHarness>();
    h_->volumes.AddDisk("sdb", "8:16", FakeVolumeTree::DiskKind::UsbCardReader);
    h_->volumes.AddPartition("sdb", "sdb1", "8:17");
    h_->volumes.AddMount({.mountPoint = kCard, .device = "8:17", .source = "/dev/sdb1"});
    card_ = Q(h_->volumes.RootTextOf(kCard));
    music_ = std::make_unique<QTemporaryDir>();
    QVERIFY(music_->isValid());
    h_->Open();
    h_->boxes.whileShowing = [this](const os::MessageBoxRequest& box) {
      seen_ << QStringLiteral("%1 box %2, timer %3")
                   .arg(OverrideCursorName(), Q(box.text),
                        h_->DrivePoll()->isActive() ? "on" : "off");
    };
    // The user takes the folder that the picker proposes.
    h_->pickers.whilePicking = [this, folderPicks = std::size_t{0}]() mutable {
      if (h_->pickers.folderPicks.size() == folderPicks) return;  // the file picker
      folderPicks = h_->pickers.folderPicks.size();
      const FolderPickRequest& request = h_->pickers.folderPicks.back().request;
      seen_ << QStringLiteral("%1 picker, timer %2")
                   .arg(OverrideCursorName(), h_->DrivePoll()->isActive() ? "on" : "off");
      if (h_->pickers.folderAnswers.empty()) {
        h_->pickers.folderAnswers.push_back(QUrl::fromLocalFile(request.startFolder));
      }
    };
  }

  QLineEdit* PathEdit() { return h_->PathEdit(); }
  QPushButton* ConvertButton() { return h_->ConvertButton(); }

  // Copies a fixture (relative to tests/data) into the music folder.
  QString PutMusic(const QString& fixture, const QString& name) {
    const QString path = music_->filePath(name);
    if (fixture == "text") {
      QFile file(path);
      if (file.open(QIODevice::WriteOnly)) file.write("just some text, no sound\n");
    } else {
      QFile::copy(kFixtures + "/" + fixture, path);
    }
    return path;
  }

  // The one summary box: the last box, owned by the dialog, OK only, no
  // icon.
  void CheckSummary(const QString& caption) {
    QVERIFY(!h_->boxes.shown.empty());
    const os::MessageBoxRequest& box = h_->boxes.shown.back();
    QCOMPARE(Q(box.caption), caption);
    QCOMPARE(box.buttons, os::MessageButtons::Ok);
    QCOMPARE(box.icon, os::MessageIcon::None);
    QVERIFY(box.owner != nullptr);
    QCOMPARE(box.owner->widget, h_->dlg.get());
  }

 private slots:
  void init() { seen_.clear(); }
  void cleanup() {
    h_.reset();
    music_.reset();
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  }

  // Each outcome of a click.  The card's "usersound" folder exists and the
  // picker proposes it.  `input` is a path as typed when it starts with "/"
  // or is empty, else a file name in a music folder that gets `fixture`.
  // The boxes of the work come after it, with the summary.  `written`:
  // the bytes of the output file, -1 for none, -2 for the old file intact.
  void outcomes_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("pick");  // "usersound", "cancel", or another folder on the card
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<int>("written");

    const QString kWav = "wav/s16_stereo_44100_ffmpeg.wav";  // 8820 frames at 44.1 kHz
    const QString kMp3 = "mp3/cbr_44k_stereo.mp3";           // 2 s at 44.1 kHz
    const QString picker = "usual picker, timer off";
    const auto box = [](const char* text) {
      return QStringLiteral("usual box %1, timer off").arg(QString::fromUtf8(text));
    };
    const QString failed = box("出力に失敗しました");
    const QString done = box("出力が完了しました");
    const QString overwrite = box("usersound.datは既に存在します。\n上書きしますか?");
    const QList<int> none;
    const int ok = int(os::MessageAnswer::Ok);
    const int cancel = int(os::MessageAnswer::Cancel);

    QTest::newRow("path edit empty") << "" << "" << "usersound" << false << none
                                     << QStringList{box("音楽ファイルが選択されていません")} << -1;
    QTest::newRow("path without extension")
        << "/music/song" << "" << "usersound" << false << none << QStringList{failed} << -1;
    QTest::newRow("dot in a folder name only")
        << "/music.d/song" << "" << "usersound" << false << none << QStringList{failed} << -1;
    QTest::newRow("overwrite declined leaves the old file")
        << "song.wav" << kWav << "usersound" << true << QList<int>{cancel}
        << QStringList{picker, overwrite, failed} << -2;
    QTest::newRow("picker cancelled") << "song.wav" << kWav << "cancel" << false << none
                                      << QStringList{picker, box("変換をキャンセルしました")} << -1;
    QTest::newRow("no sound file by its extension")
        << "song.mid" << kWav << "usersound" << false << none << QStringList{picker, failed} << -1;
    QTest::newRow("another sound file is decoded by its content")
        << "song.flac" << kWav << "usersound" << false << none << QStringList{picker, done}
        << 2 * 8820;
    QTest::newRow("WAV converted") << "song.wav" << kWav << "usersound" << false << none
                                   << QStringList{picker, done} << 2 * 8820;
    QTest::newRow("upper-case WAV") << "SONG.WAV" << kWav << "usersound" << false << none
                                    << QStringList{picker, done} << 2 * 8820;
    QTest::newRow("MP3 converted") << "ソング.mp3" << kMp3 << "usersound" << false << none
                                   << QStringList{picker, done} << 2 * 88200;
    QTest::newRow("mixed-case Mp3") << "song.Mp3" << kMp3 << "usersound" << false << none
                                    << QStringList{picker, done} << 2 * 88200;
    QTest::newRow(".mp3x takes the MP3 route")
        << "song.mp3x" << kMp3 << "usersound" << false << none << QStringList{picker, done}
        << 2 * 88200;
    QTest::newRow(".wave takes the WAV route")
        << "song.wave" << kMp3 << "usersound" << false << none
        << QStringList{picker, box("取り扱えないファイル形式です"), failed} << -1;
    QTest::newRow("WAV route fails with a box of its own")
        << "notes.wav" << "text" << "usersound" << false << none
        << QStringList{picker, box("取り扱えないファイル形式です"), failed} << -1;
    QTest::newRow("MP3 route fails without a box of its own")
        << "notes.mp3" << "text" << "usersound" << false << none << QStringList{picker, failed}
        << -1;
    QTest::newRow("overwrite accepted replaces the old file")
        << "song.wav" << kWav << "usersound" << true << QList<int>{ok}
        << QStringList{picker, overwrite, done} << 2 * 8820;
    QTest::newRow("a folder named Cancel is a folder like any other")
        << "song.wav" << kWav << "Cancel" << false << none << QStringList{picker, done} << 2 * 8820;
  }

  void outcomes() {
    QFETCH(QString, input);
    QFETCH(QString, fixture);
    QFETCH(QString, pick);
    QFETCH(bool, oldFile);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, seen);
    QFETCH(int, written);
    OpenWithCard();
    QVERIFY(QDir().mkpath(card_ + "usersound"));
    const QString output = card_ + (pick == "cancel" ? "usersound" : pick) + "/usersound.dat";
    if (oldFile) {
      QFile old(output);
      QVERIFY(old.open(QIODevice::WriteOnly));
      QCOMPARE(old.write("old"), 3);
    }
    if (pick == "cancel") {
      h_->pickers.folderAnswers.push_back(std::nullopt);
    } else if (pick != "usersound") {
      QVERIFY(QDir().mkpath(card_ + pick));
      h_->pickers.folderAnswers.push_back(QUrl::fromLocalFile(card_ + pick));
    }
    for (int answer : answers) h_->boxes.answers.push_back(os::MessageAnswer(answer));
    h_->ChooseModel("KM520S");
    h_->ChooseDrive(card_.toStdU16String());
    const QString path = input.isEmpty() || input.startsWith('/') ? input : PutMusic(fixture, input);
    PathEdit()->setText(path);

    if (ConvertButton()->isEnabled()) {
      QTest::mouseClick(ConvertButton(), Qt::LeftButton);
    } else {
      // An empty path disables the button; the command still answers.
      QVERIFY(path.isEmpty());
      h_->dlg->convertClicked();
    }
    h_->WaitForConversion();

    QCOMPARE(seen_, seen);
    CheckSummary(written >= 0 ? "終了" : "ERROR");
    QVERIFY(h_->DrivePoll()->isActive());
    QCOMPARE(h_->DrivePoll()->interval(), 1000);
    if (written == -1) QVERIFY(!QFile::exists(output));
    if (written == -2) QCOMPARE(ReadAll(output), QByteArray("old"));
    if (written >= 0) QCOMPARE(QFileInfo(output).size(), qint64(written));
    // No temporary file stays next to the output.
    const QStringList left = QDir(QFileInfo(output).path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, written == -1 ? QStringList{} : QStringList{"usersound.dat"});
  }

  // The MP3 route's failure, found on the worker thread, reaches the
  // summary box's detail: the file, the step and FFmpeg's own reason.
  void mp3FailureCarriesItsReasonToTheSummary() {
    OpenWithCard();
    QVERIFY(QDir().mkpath(card_ + "usersound"));
    h_->ChooseModel("KM520S");
    h_->ChooseDrive(card_.toStdU16String());
    const QString path = PutMusic("text", "bad.mp3");
    PathEdit()->setText(path);
    QTest::mouseClick(ConvertButton(), Qt::LeftButton);
    h_->WaitForConversion();
    QCOMPARE(h_->boxes.Texts(), std::vector<std::u16string>{u"出力に失敗しました"});
    const os::MessageDetail& detail = h_->boxes.shown.back().detail;
    QCOMPARE(Q(detail.subject), path);
    QCOMPARE(QString::fromStdString(detail.step), QStringLiteral("open"));
    QCOMPARE(QString::fromStdString(detail.reason),
             QStringLiteral("Invalid data found when processing input"));
  }

  // Each failure's boxes, in order, each with its text and its why (the
  // file, the step, the reason) that the box shows under the text; a
  // summary after a box that said why has none of its own.  A read-only
  // or full card: main_dialog_cards_test.
  void everyFailureSaysWhy_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("boxes");  // "text — why"
    QTest::newRow("input file deleted")
        << "gone" << QStringList{"ファイルが開けません — {in}: open: No such file or directory",
                                 "出力に失敗しました — "};
    QTest::newRow("WAV with an empty data chunk")
        << "silence" << QStringList{"出力に失敗しました — {in}: no audio"};
    QTest::newRow("not a sound file")
        << "text" << QStringList{"取り扱えないファイル形式です — {in}: not a RIFF/WAVE file",
                                 "出力に失敗しました — "};
    QTest::newRow("replacement declined")
        << "declined" << QStringList{"usersound.datは既に存在します。\n上書きしますか? — ",
                                     "出力に失敗しました — {card}usersound/usersound.dat: kept: "
                                     "replacing it was declined"};
    QTest::newRow("output is the input")
        << "same" << QStringList{"usersound.datは既に存在します。\n上書きしますか? — ",
                                 "出力に失敗しました — the output '{card}usersound/usersound.dat' "
                                 "is the same file as the input '{in}'; the input is never "
                                 "written over"};
  }
  void everyFailureSaysWhy() {
    QFETCH(QString, setup);
    QFETCH(QStringList, boxes);
    OpenWithCard();
    QVERIFY(QDir().mkpath(card_ + "usersound"));
    const QString input = music_->filePath("song.wav");
    if (setup == "silence") {
      const std::string image = riff::Wave16(riff::Pcm(1, 44100, 16), {});
      std::ofstream(input.toStdString(), std::ios::binary) << image;
    } else if (setup == "text") {
      QCOMPARE(PutMusic("text", "song.wav"), input);
    } else if (setup == "declined") {
      QCOMPARE(PutMusic("wav/s16_stereo_44100_ffmpeg.wav", "song.wav"), input);
      QFile old(card_ + "usersound/usersound.dat");
      QVERIFY(old.open(QIODevice::WriteOnly));
      h_->boxes.answers.push_back(os::MessageAnswer::Cancel);
    } else if (setup == "same") {
      QCOMPARE(PutMusic("wav/s16_stereo_44100_ffmpeg.wav", "song.wav"), input);
      QCOMPARE(::link(QFile::encodeName(input).constData(),
                      QFile::encodeName(card_ + "usersound/usersound.dat").constData()),
               0);
    }
    h_->ChooseModel("KM520S");
    h_->ChooseDrive(card_.toStdU16String());
    PathEdit()->setText(input);
    QTest::mouseClick(ConvertButton(), Qt::LeftButton);
    h_->WaitForConversion();
    QStringList shown;
    for (const os::MessageBoxRequest& box : h_->boxes.shown) {
      shown << Q(box.text) + " — " + QString::fromStdString(box.detail.ToText());
    }
    boxes.replaceInStrings("{in}", input).replaceInStrings("{card}", card_);
    QCOMPARE(shown, boxes);
    if (setup == "same") {
      QCOMPARE(ReadAll(input), ReadAll(kFixtures + "/wav/s16_stereo_44100_ffmpeg.wav"));
    }
  }

  // Paths on Linux may be far longer than 259 characters: the command takes
  // the whole text of the edit.
  void longPathIsTakenWhole() {
    OpenWithCard();
    QVERIFY(QDir().mkpath(card_ + "usersound"));
    const QString folder = QString(120, u'a') + "/" + QString(120, u'b') + "/" + QString(40, u'c');
    QVERIFY(QDir(music_->path()).mkpath(folder));
    const QString input = PutMusic("wav/s16_stereo_44100_ffmpeg.wav", folder + "/song.wav");
    QVERIFY(input.size() > 300);
    h_->ChooseModel("KM520S");
    h_->ChooseDrive(card_.toStdU16String());
    PathEdit()->setText(input);
    QTest::mouseClick(ConvertButton(), Qt::LeftButton);
    h_->WaitForConversion();
    QCOMPARE(seen_, (QStringList{"usual picker, timer off", "usual box 出力が完了しました, timer off"}));
    QCOMPARE(QFileInfo(card_ + "usersound/usersound.dat").size(), qint64(2 * 8820));
  }

  // A dropped file whose name is not UTF-8 is converted: the path keeps
  // the name's bytes from the drop to the file that is opened.
  void droppedNameThatIsNotUtf8IsConverted() {
    OpenWithCard();
    QVERIFY(QDir().mkpath(card_ + "usersound"));
    const std::string name = "\xE9t\xE9.wav";  // Latin-1 "été.wav"
    const std::filesystem::path input = std::filesystem::path(music_->path().toStdString()) / name;
    std::filesystem::copy_file(
        (kFixtures + "/wav/s16_stereo_44100_ffmpeg.wav").toStdString(), input);
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"),
                 "file://" + QByteArray::fromStdString(input.string()).toPercentEncoding("/") + "\r\n");
    h_->Drop(mime);
    h_->ChooseModel("KM520S");
    h_->ChooseDrive(card_.toStdU16String());
    QTest::mouseClick(ConvertButton(), Qt::LeftButton);
    h_->WaitForConversion();
    QCOMPARE(seen_, (QStringList{"usual picker, timer off", "usual box 出力が完了しました, timer off"}));
    QCOMPARE(QFileInfo(card_ + "usersound/usersound.dat").size(), qint64(2 * 8820));
  }

  // While the work runs, nothing starts another conversion or closes the
  // dialog: Escape, the close box, 閉じる, Enter, reject(), 変換する, and
  // after a second the progress box, titled as the dialog, which Escape and
  // its close box leave too.  The dialog comes back as it was for the one
  // summary.
  void busyDialogStartsAndClosesNothing() {
    OpenWithCard();
    QVERIFY(QDir().mkpath(card_ + "usersound"));
    h_->ChooseModel("KM520S");
    h_->ChooseDrive(card_.toStdU16String());
    // The input is a FIFO: the work waits for its content, on its thread,
    // until the test sends it.
    const QString fifo = music_->filePath("notes.wav");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    PathEdit()->setText(fifo);
    QSignalSpy closed(h_->dlg.get(), &QDialog::finished);
    const QRect geometry = h_->dlg->geometry();
    ConvertButton()->setFocus();
    QTest::mouseClick(ConvertButton(), Qt::LeftButton);
    QVERIFY(h_->dlg->IsConverting());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    QTest::keyClick(h_->dlg.get(), Qt::Key_Escape);
    QTest::keyClick(h_->dlg.get(), Qt::Key_Return);
    QVERIFY(!h_->dlg->close());
    h_->dlg->reject();  // as a window system may ask
    h_->dlg->accept();
    QTest::mouseClick(h_->CloseButton(), Qt::LeftButton);
    QTest::mouseClick(ConvertButton(), Qt::LeftButton);
    h_->dlg->convertClicked();
    QTRY_VERIFY_WITH_TIMEOUT(h_->dlg->findChild<ProgressBox*>() &&
                                 h_->dlg->findChild<ProgressBox*>()->isVisible(),
                             3000);
    ProgressBox* box = h_->dlg->findChild<ProgressBox*>();
    QCOMPARE(box->windowTitle(), QStringLiteral("サウンドデータ変換ツール (ソノリカソフト)"));
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!box->close());
    QVERIFY(box->isVisible());
    QVERIFY(h_->dlg->isVisible());
    QCOMPARE(closed.size(), 0);
    QCOMPARE(h_->pickers.folderPicks.size(), 1u);

    std::thread([&fifo] {
      std::ofstream(QFile::encodeName(fifo).toStdString()) << "just some text, no sound\n";
    }).join();
    h_->WaitForConversion();
    QCOMPARE(h_->boxes.Texts(),
             (std::vector<std::u16string>{u"取り扱えないファイル形式です", u"出力に失敗しました"}));
    QVERIFY(h_->dlg->isVisible());
    QVERIFY(h_->dlg->isEnabled());
    QCOMPARE(h_->dlg->focusWidget(), ConvertButton());
    QVERIFY(h_->dlg->findChildren<ProgressBox*>().isEmpty());
    QCOMPARE(h_->dlg->geometry(), geometry);
  }

  // From the user's first click to the file on the card: the file is chosen
  // with Browse, the model, the kind and the card in the dialog, the card's
  // folder is made on request and taken in the picker, and "変換する" is
  // clicked.
  void wholeConversion_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("opening");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("frames");
    QTest::addColumn<KnownTone>("tone");
    QTest::addColumn<double>("minimumSnrDb");
    // The WAV fixtures hold a 1 kHz sine at -6 dBFS; 8-bit samples carry
    // their dither noise, about 39 dB below it.
    const KnownTone wavTone{.frequency = 1000};
    const Mp3FixtureTone cbr = ToneOfMp3Fixture("cbr_44k_stereo.mp3");
    const Mp3FixtureTone picture = ToneOfMp3Fixture("id3v2_picture.mp3");
    QTest::newRow("24-bit stereo WAV at 48 kHz to a 32 kHz user sound")
        << "wav/s24_stereo_48000.wav" << "KIRU413P" << false << 32000 << 6400 << wavTone << 80.0;
    QTest::newRow("8-bit mono WAV at 8 kHz to a 44.1 kHz opening")
        << "wav/u8_mono_8000.wav" << "KM520S" << true << 44100 << 8820 << wavTone << 35.0;
    QTest::newRow("stereo MP3 at 44.1 kHz to a 32 kHz user sound")
        << "mp3/cbr_44k_stereo.mp3" << "KIRU513N" << false << 32000 << 64000 << cbr.tone
        << cbr.minimumSnrDb;
    QTest::newRow("mono MP3 with a picture tag to a 44.1 kHz opening")
        << "mp3/id3v2_picture.mp3" << "その他製品" << true << 44100 << 44100 << picture.tone
        << picture.minimumSnrDb;
  }

  void wholeConversion() {
    QFETCH(QString, fixture);
    QFETCH(QString, model);
    QFETCH(bool, opening);
    QFETCH(int, rate);
    QFETCH(int, frames);
    QFETCH(KnownTone, tone);
    QFETCH(double, minimumSnrDb);
    OpenWithCard();
    const QString input = PutMusic(fixture, "曲 " + QFileInfo(fixture).fileName());

    h_->pickers.answers.push_back(input);
    QTest::mouseClick(h_->BrowseButton(), Qt::LeftButton);
    QCOMPARE(PathEdit()->text(), input);
    h_->ChooseModel(model);
    if (opening) QTest::mouseClick(h_->OpeningRadio(), Qt::LeftButton);
    h_->ChooseDrive(card_.toStdU16String());
    QVERIFY(ConvertButton()->isEnabled());
    QTest::mouseClick(ConvertButton(), Qt::LeftButton);
    h_->WaitForConversion();

    const QString folder = opening ? "opening" : "usersound";
    QCOMPARE(seen_, (QStringList{"usual box " + folder + "フォルダを作成しますか?, timer off",
                                 "usual picker, timer off",
                                 "usual box 出力が完了しました, timer off"}));
    CheckSummary("終了");
    QCOMPARE(h_->pickers.folderPicks.back().request.startFolder, card_ + folder + "/");
    QCOMPARE(QDir(card_ + folder).entryList(QDir::Files | QDir::Hidden),
             QStringList{folder + ".dat"});
    const QByteArray raw = ReadAll(card_ + folder + "/" + folder + ".dat");
    QCOMPARE(raw.size(), qsizetype(2) * frames);
    const double snrDb = SignalToNoiseDb(Samples(raw), rate, tone);
    QVERIFY2(snrDb >= minimumSnrDb, qPrintable(QStringLiteral("%1 dB").arg(snrDb)));
    QVERIFY(h_->DrivePoll()->isActive());
  }
};

QTEST_MAIN(MainDialogConvertTest)
#include "main_dialog_convert_test.moc"
