// The excerpt window offscreen, alone and from the main dialog: placing the
// start by click, drag, keys and the start box; the limit of the model and
// the kind; clamping at the input's end; the settings dropped for another
// input; a conversion through the dialog that writes what the same request
// writes; the play button without an audio output; inputs that ▶ cannot
// play, and why.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/excerpt_player.h"
#include "app/excerpt_summary.h"
#include "app/excerpt_window.h"
#include "app/waveform_view.h"
#include "convert/conversion.h"
#include "support/dialog_harness.h"
#include "support/riff_builder.h"

namespace {

constexpr char kCard[] = "/media/user/CARD";
const QString kFixtures = QStringLiteral(SONVEXA_TEST_DATA_DIR);

// A WAV file of `seconds` of a 440 Hz sine at 8 kHz, mono, whose level
// rises over the song, so that every excerpt sounds different.
void WriteSong(const QString& path, int seconds) {
  std::vector<std::int16_t> samples = riff::Sine16(440, 8000, seconds * 8000u, 1.0);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(samples[i] * (0.05 + 0.5 * i / samples.size()));
  }
  std::ofstream(path.toStdString(), std::ios::binary)
      << riff::Wave16(riff::Pcm(1, 8000, 16), samples);
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot read)");
}

// The next widget that Tab goes to from `widget`, enabled or not.
QWidget* NextTabStop(QWidget* widget) {
  do {
    widget = widget->nextInFocusChain();
  } while (!(widget->focusPolicy() & Qt::TabFocus));
  return widget;
}

template <class Child>
Child* Find(QWidget* window, const char* name) {
  return window->findChild<Child*>(QLatin1StringView(name));
}

}  // namespace

class ExcerptWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> music_;
  QString song_;  // 100 s
  ScriptedMessageBoxes boxes_;
  os::SoxrResamplerFactory resamplers_;
  os::FfmpegMediaReaderFactory readers_;
  const SoundLibraries libraries_{.resamplers = resamplers_, .mediaReaders = readers_};
  std::unique_ptr<ExcerptWindow> window_;

  // Opens the window alone on `input`, as the dialog does, and waits for
  // the input to decode.
  void OpenWindow(const QString& input, const char* model = "KM520S",
                  SoundKind kind = SoundKind::kUserSound, ExcerptOptions excerpt = {},
                  std::size_t keepBudget = kPreviewKeepBudget, bool wait = true) {
    window_ = std::make_unique<ExcerptWindow>(
        ExcerptWindowSetup{.input = input.toStdString(),
                           .profile = LookupModelProfile(QString(model).toStdU16String()),
                           .kind = kind,
                           .excerpt = excerpt},
        libraries_, boxes_, nullptr, keepBudget);
    QSignalSpy decoded(window_.get(), &ExcerptWindow::decodingFinished);
    window_->open();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    if (wait && decoded.isEmpty()) QVERIFY(decoded.wait(10000));
  }

  WaveformView* View() { return Find<WaveformView>(window_.get(), "waveformView"); }
  QLineEdit* StartEdit() { return Find<QLineEdit>(window_.get(), "startEdit"); }
  double Start() { return window_->Excerpt().startSeconds; }

 private slots:
  void initTestCase() {
    music_ = std::make_unique<QTemporaryDir>();
    QVERIFY(music_->isValid());
    song_ = music_->filePath("song.wav");
    WriteSong(song_, 100);
  }
  void init() { boxes_.shown.clear(); }
  void cleanup() {
    window_.reset();
    // What the window let go uses the libraries that the test owns.
    QThreadPool::globalInstance()->waitForDone();
    ExpectNoWindowLeft();
  }

  // A click puts the start where it points; a drag on the window moves it
  // by as much as the pointer moved; neither takes it past where the window
  // ends with the input.
  void placingTheStartWithTheMouse() {
    OpenWindow(song_);
    QCOMPARE(window_->InputSeconds(), std::optional(100.0));
    WaveformView* view = View();
    const double perPixel = 100.0 / (view->width() - 2);
    const int y = view->height() / 2;

    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->PositionOf(20.0), y));
    QVERIFY2(std::abs(Start() - 20.0) <= perPixel, qPrintable(QString::number(Start())));
    QCOMPARE(StartEdit()->text(), FormatStartTime(Start()));

    const double before = Start();
    const int grab = view->PositionOf(before + 10.0);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(grab, y));
    QTest::mouseMove(view, QPoint(grab + 40, y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(grab + 40, y));
    QVERIFY2(std::abs(Start() - (before + 40 * perPixel)) <= perPixel,
             qPrintable(QString::number(Start())));

    // Dragged far past the end: the window ends with the input.
    const int again = view->PositionOf(Start() + 1.0);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(again, y));
    QTest::mouseMove(view, QPoint(view->width() - 1, y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(view->width() - 1, y));
    QCOMPARE(Start(), 70.0);
    QCOMPARE(StartEdit()->text(), QStringLiteral("1:10.000"));
  }

  // Left and Right move the start by 0.1 s, with Shift by 1 s, and stop at
  // both ends.
  void placingTheStartWithTheKeys() {
    OpenWindow(song_);
    WaveformView* view = View();
    QVERIFY(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(StartEdit()->text(), QStringLiteral("0:00.300"));
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Left);
    QCOMPARE(StartEdit()->text(), QStringLiteral("0:01.200"));
    QCOMPARE(Start(), 1.2);
    for (int i = 0; i < 3; ++i) QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(Start(), 0.0);
    for (int i = 0; i < 80; ++i) QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(Start(), 70.0);
  }

  // The start box takes m:ss.fff and plain seconds; Enter there ends the
  // editing and leaves the window open; a text that is no time goes back.
  void typingTheStart() {
    OpenWindow(song_, "KM520S", SoundKind::kOpening);
    QLineEdit* edit = StartEdit();
    edit->setFocus();
    struct Typed {
      const char* text;
      const char* shown;
    };
    for (const Typed& typed : {Typed{"1:05.25", "1:05.250"}, Typed{"42", "0:42.000"},
                               Typed{"1:35", "1:30.000"},  // a 10 s excerpt ends with the input
                               Typed{"soon", "1:30.000"}, Typed{"1:75", "1:30.000"}}) {
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromUtf8(typed.text));
      QTest::keyClick(edit, Qt::Key_Return);
      QCOMPARE(edit->text(), QString::fromUtf8(typed.shown));
      QVERIFY(window_->isVisible());
    }
    QCOMPARE(window_->result(), 0);
  }

  // A fade typed key by key counts once the box is left, as typed.
  void typingAFade() {
    OpenWindow(song_);
    auto* fadeOut = Find<QDoubleSpinBox>(window_.get(), "fadeOutSpin");
    fadeOut->setFocus();
    fadeOut->selectAll();
    QTest::keyClicks(fadeOut, "12.5");
    QCOMPARE(window_->Excerpt().fadeOutSeconds, 0.0);
    QTest::keyClick(fadeOut, Qt::Key_Tab);
    QCOMPARE(window_->Excerpt().fadeOutSeconds, 12.5);
    QCOMPARE(fadeOut->text(), QStringLiteral("12.5 s"));
  }

  // The keyboard's way through the window, and Enter on OK keeps the
  // settings.
  void tabOrderAndEnter() {
    OpenWindow(song_);
    QStringList order;
    const QStringList names{"waveformView", "startEdit",    "fadeInSpin",
                            "fadeOutSpin",  "loudnessCheck", "loudnessSpin",
                            "playButton"};
    QWidget* ok = Find<QDialogButtonBox>(window_.get(), "buttonBox")->button(QDialogButtonBox::Ok);
    QWidget* cancel =
        Find<QDialogButtonBox>(window_.get(), "buttonBox")->button(QDialogButtonBox::Cancel);
    QWidget* widget = View();
    do {
      if (names.contains(widget->objectName())) order << widget->objectName();
      if (widget == ok) order << "OK";
      if (widget == cancel) order << "Cancel";
      widget = NextTabStop(widget);
    } while (widget != View());
    QCOMPARE(order, names + QStringList({"OK", "Cancel"}));

    QSignalSpy finished(window_.get(), &QDialog::finished);
    QTest::keyClick(View(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(View(), Qt::Key_Return);
    QVERIFY(window_->isVisible());
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Return);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.front().front().toInt(), int(QDialog::Accepted));
    QCOMPARE(Start(), 1.0);
  }

  // A fade never outlasts the excerpt, even one cut short by the input's
  // end, so the conversion never refuses what the window allows.
  void fadesKeepInsideTheExcerpt() {
    const QString input = kFixtures + "/mp3/cbr_44k_stereo.mp3";  // 2 s
    OpenWindow(input);
    auto* fadeOut = Find<QDoubleSpinBox>(window_.get(), "fadeOutSpin");
    auto* fadeIn = Find<QDoubleSpinBox>(window_.get(), "fadeInSpin");
    QVERIFY(fadeOut->maximum() < 2.0);
    fadeOut->setValue(10.0);
    fadeIn->setValue(10.0);
    QCOMPARE(window_->Excerpt().fadeOutSeconds, fadeOut->maximum());
    QCOMPARE(window_->Excerpt().fadeInSeconds, fadeIn->maximum());
    QTemporaryDir out;
    const ConversionResult result = Convert(
        {.input = input.toStdString(),
         .output = out.filePath("usersound.dat").toStdString(),
         .profile = LookupModelProfile(u"KM520S"),
         .kind = SoundKind::kUserSound,
         .excerpt = window_->Excerpt(),
         .reporter = {.progress = {}, .traceLine = {}, .note = {}}},
        libraries_);
    QCOMPARE(result.outcome, ConversionOutcome::kWritten);
  }

  // Without an audio output the play button is disabled and says why;
  // the rest of the window works as ever.
  void playButtonWithoutAnAudioOutput() {
    if (ExcerptPlayer::OutputAvailable()) QSKIP("this machine has an audio output");
    OpenWindow(song_);
    auto* play = Find<QPushButton>(window_.get(), "playButton");
    QVERIFY(!play->isEnabled());
    QCOMPARE(play->toolTip(), QStringLiteral("音声の出力先が見つからないため再生できません"));
    QCOMPARE(Find<QLabel>(window_.get(), "statusLabel")->text(),
             QStringLiteral("音声の出力先が見つかりません"));
    QTest::keyClick(View(), Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(Start(), 1.0);
  }

  // The excerpt is rendered once the input has decoded and again after
  // each change, and its loudness shows: before and after the gain, or as
  // it is without a target.
  void measuresTheRenderedExcerpt() {
    OpenWindow(kFixtures + "/mp3/cbr_44k_stereo.mp3", "KM520S", SoundKind::kUserSound,
               {.startSeconds = 0.5, .fadeInSeconds = 0.0, .fadeOutSeconds = 0.5,
                .loudness = -14.0});
    QLabel* label = Find<QLabel>(window_.get(), "loudnessLabel");
    QTRY_VERIFY2(label->text().endsWith("変換後 −14.0 LUFS"), qPrintable(label->text()));
    Find<QDoubleSpinBox>(window_.get(), "loudnessSpin")->setValue(-20.0);
    QTRY_VERIFY2(label->text().endsWith("変換後 −20.0 LUFS"), qPrintable(label->text()));
    Find<QCheckBox>(window_.get(), "loudnessCheck")->setChecked(false);
    QTRY_VERIFY2(label->text().startsWith("測定値: −") && !label->text().contains("変換後"),
                 qPrintable(label->text()));
    QVERIFY(!window_->Excerpt().loudness.has_value());
  }

  // With an audio output (a sound server's null sink will do): ▶ plays the
  // render, ■ stops it, and the excerpt plays to its end by itself.
  void playsTheExcerpt() {
    if (!ExcerptPlayer::OutputAvailable()) QSKIP("no audio output");
    OpenWindow(kFixtures + "/mp3/cbr_44k_stereo.mp3", "KM520S", SoundKind::kUserSound,
               {.startSeconds = 0.5, .fadeInSeconds = 0.0, .fadeOutSeconds = 0.5,
                .loudness = -14.0});
    auto* play = Find<QPushButton>(window_.get(), "playButton");
    QVERIFY(play->isEnabled());
    QTest::mouseClick(play, Qt::LeftButton);
    QTRY_VERIFY(window_->IsPlaying());
    QCOMPARE(play->text(), QStringLiteral("■"));
    QTest::mouseClick(play, Qt::LeftButton);
    QVERIFY(!window_->IsPlaying());
    QCOMPARE(play->text(), QStringLiteral("▶"));

    QTest::mouseClick(play, Qt::LeftButton);
    QVERIFY(window_->IsPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(!window_->IsPlaying(), 10000);
    QCOMPARE(play->text(), QStringLiteral("▶"));
  }

  // An input that ▶ cannot play: the status line says why, its tooltip
  // the file, the step and the reason; ▶ is disabled and says why too; no
  // box comes up, then or later.
  void inputThatCannotPlay_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("playTooltip");
    const QByteArray text = "just some text, no sound\n";
    const std::string noData = riff::Wave16(riff::Pcm(1, 44100, 16), {});
    const QString notSound = "音声ファイルとして読み込めません";
    const QString cannotRead = "音声ファイルとして読み込めないため再生できません";
    QTest::newRow("text named .wav") << "notes.wav" << text << notSound
                                     << "{in}: not a RIFF/WAVE file" << cannotRead;
    QTest::newRow("text named .mp3")
        << "notes.mp3" << text << notSound
        << "{in}: open: Invalid data found when processing input" << cannotRead;
    QTest::newRow("WAV whose data chunk is empty")
        << "silence.wav" << QByteArray::fromStdString(noData)
        << "このファイルには音声が含まれていません"
        << "{in}: decode: the file holds no audio (0 samples)"
        << "音声が含まれていないため再生できません";
  }
  void inputThatCannotPlay() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, status);
    QFETCH(QString, why);
    QFETCH(QString, playTooltip);
    const QString input = music_->filePath(name);
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();
    OpenWindow(input);
    QLabel* line = Find<QLabel>(window_.get(), "statusLabel");
    QCOMPARE(line->text(), status);
    QCOMPARE(line->toolTip(), QString(why).replace("{in}", input));
    auto* play = Find<QPushButton>(window_.get(), "playButton");
    QVERIFY(!play->isEnabled());
    QCOMPARE(play->toolTip(), playTooltip);
    QTest::qWait(300);
    QVERIFY(boxes_.shown.empty());
  }

  // The input goes away after it decoded (it was too long to keep): the
  // next render says so, and ▶ says why it cannot play, in one box.
  void inputGoneAfterDecoding() {
    const QString input = music_->filePath("going.wav");
    QVERIFY(QFile::copy(song_, input));
    OpenWindow(input, "KM520S", SoundKind::kUserSound, {}, 0);
    QVERIFY(!window_->KeepsInput());
    QSignalSpy rendered(window_.get(), &ExcerptWindow::renderFinished);
    QVERIFY(rendered.wait(10000));
    QVERIFY(QFile::remove(input));
    window_->startRequested(10.0);
    QVERIFY(rendered.wait(10000));
    QLabel* line = Find<QLabel>(window_.get(), "statusLabel");
    QCOMPARE(line->text(), QStringLiteral("ファイルが見つかりません"));
    const QString why = input + ": open: No such file or directory";
    QCOMPARE(line->toolTip(), why);
    QVERIFY(boxes_.shown.empty());
    window_->playClicked();
    QCOMPARE(boxes_.Texts(), std::vector<std::u16string>{u"音声を再生できません"});
    QCOMPARE(QString::fromStdString(boxes_.shown[0].detail.ToText()), why);
    QCOMPARE(boxes_.shown[0].owner->widget, window_.get());
    QVERIFY(!window_->IsPlaying());
    QCOMPARE(window_->Excerpt().startSeconds, 10.0);
  }

  // Closed while the input still decodes: the decoding ends, and nothing
  // is shown.
  void closingWhileDecoding() {
    const QString big = music_->filePath("big.wav");
    WriteSong(big, 1200);  // 20 minutes
    OpenWindow(big, "KM520S", SoundKind::kUserSound, {}, 0, false);
    window_->reject();
    window_.reset();
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(boxes_.shown.empty());
  }
};

// The excerpt from the main dialog: the button, its summary, the limit of
// the model and the kind, another input, and 変換する.
class MainDialogExcerptTest : public QObject {
  Q_OBJECT

  std::unique_ptr<DialogHarness> h_;
  std::unique_ptr<QTemporaryDir> music_;
  QString song_;  // 100 s
  QString card_;

  QPushButton* Button() { return h_->Find<QPushButton>("excerptButton"); }
  ExcerptWindow* Window() { return h_->dlg->findChild<ExcerptWindow*>("excerptWindow"); }

  // Opens the window by its button and waits for the input to decode.
  ExcerptWindow* OpenWindow() {
    QTest::mouseClick(Button(), Qt::LeftButton);
    ExcerptWindow* window = Window();
    if (window == nullptr) return nullptr;
    QSignalSpy decoded(window, &ExcerptWindow::decodingFinished);
    if (!window->InputSeconds() && !decoded.wait(10000)) return nullptr;
    return window;
  }

  // Types `start` into the window's start box and keeps it with OK.
  void ChooseStart(const QString& start) {
    ExcerptWindow* window = OpenWindow();
    QVERIFY(window != nullptr);
    QVERIFY(window->isModal());
    QLineEdit* edit = Find<QLineEdit>(window, "startEdit");
    edit->setText(start);
    emit edit->editingFinished();
    QTest::mouseClick(
        Find<QDialogButtonBox>(window, "buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(Window() == nullptr);
  }

 private slots:
  void initTestCase() {
    music_ = std::make_unique<QTemporaryDir>();
    QVERIFY(music_->isValid());
    song_ = music_->filePath("song.wav");
    WriteSong(song_, 100);
  }
  void init() {
    h_ = std::make_unique<DialogHarness>();
    h_->volumes.AddDisk("sdb", "8:16", FakeVolumeTree::DiskKind::UsbCardReader);
    h_->volumes.AddPartition("sdb", "sdb1", "8:17");
    h_->volumes.AddMount({.mountPoint = kCard, .device = "8:17", .source = "/dev/sdb1"});
    card_ = QString::fromStdU16String(h_->volumes.RootTextOf(kCard));
    h_->Open();
  }
  void cleanup() { h_.reset(); }

  // The button sits in the 参照 column on the kind's row, after the kind in
  // the tab order, and is enabled while the path edit names a file.
  void buttonFollowsThePath() {
    QPushButton* button = Button();
    QCOMPARE(button->text(), QStringLiteral("範囲と音量…"));
    QCOMPARE(button->x(), h_->BrowseButton()->x());
    QCOMPARE(button->width(), h_->BrowseButton()->width());
    QVERIFY(button->geometry().intersects(QRect(0, h_->UserSoundRadio()->y(), 1000,
                                                h_->UserSoundRadio()->height())));
    QCOMPARE(NextTabStop(h_->ModelCombo()), button);
    QCOMPARE(NextTabStop(button), h_->ConvertButton());
    struct Path {
      QString text;
      bool enabled;
    };
    for (const Path& path : {Path{"", false}, Path{song_, true}, Path{song_ + "x", false},
                             Path{music_->path(), false}}) {
      h_->PathEdit()->setText(path.text);
      QCOMPARE(button->isEnabled(), path.enabled);
    }
  }

  // The excerpt as long as the model and the kind allow, ending no later
  // than the input.
  void limitByModelAndKind_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("opening");
    QTest::addColumn<QString>("summary");
    QTest::newRow("44.1 kHz user sound") << "KM520S" << false << "0:50–1:20";
    QTest::newRow("44.1 kHz opening sound") << "KM520S" << true << "0:50–1:00";
    QTest::newRow("32 kHz user sound") << "KIRU413P" << false << "0:50–1:20";
    QTest::newRow("no model yet") << "" << false << "0:50–1:20";
  }
  void limitByModelAndKind() {
    QFETCH(QString, model);
    QFETCH(bool, opening);
    QFETCH(QString, summary);
    if (!model.isEmpty()) h_->ChooseModel(model);
    if (opening) QTest::mouseClick(h_->OpeningRadio(), Qt::LeftButton);
    QCOMPARE(h_->OpeningRadio()->isChecked(), opening);
    h_->PathEdit()->setText(song_);
    QCOMPARE(Button()->toolTip(), opening ? QStringLiteral("0:00–0:10") : QStringLiteral("0:00–0:30"));
    ChooseStart("0:50");
    QCOMPARE(Button()->toolTip(), summary);
    // A start past where the excerpt ends with the input stops there.
    ChooseStart("1:35");
    QCOMPARE(Button()->toolTip(), opening ? QStringLiteral("1:30–1:40") : QStringLiteral("1:10–1:40"));
  }

  // A kind or model whose limit is longer clamps the start, visibly; Cancel
  // drops what the window changed; another input starts afresh.
  void limitChangeCancelAndAnotherInput() {
    h_->ChooseModel("KM520S");
    QTest::mouseClick(h_->OpeningRadio(), Qt::LeftButton);
    h_->PathEdit()->setText(song_);
    ChooseStart("1:15");
    QCOMPARE(Button()->toolTip(), QStringLiteral("1:15–1:25"));
    QTest::mouseClick(h_->UserSoundRadio(), Qt::LeftButton);
    QCOMPARE(Button()->toolTip(), QStringLiteral("1:10–1:40"));
    // A 32 kHz model has no opening sound: the user sound's limit holds.
    QTest::mouseClick(h_->OpeningRadio(), Qt::LeftButton);
    ChooseStart("1:15");
    h_->ChooseModel("KIRU413P");
    QVERIFY(h_->UserSoundRadio()->isChecked());
    QCOMPARE(Button()->toolTip(), QStringLiteral("1:10–1:40"));

    ExcerptWindow* window = OpenWindow();
    QVERIFY(window != nullptr);
    QCOMPARE(Find<QLineEdit>(window, "startEdit")->text(), QStringLiteral("1:10.000"));
    QTest::keyClick(Find<WaveformView>(window, "waveformView"), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(Window() == nullptr);
    QCOMPARE(Button()->toolTip(), QStringLiteral("1:10–1:40"));

    const QString other = music_->filePath("other.wav");
    QVERIFY(QFile::copy(song_, other));
    h_->PathEdit()->setText(other);
    QCOMPARE(Button()->toolTip(), QStringLiteral("0:00–0:30"));
    h_->PathEdit()->setText(song_);
    QCOMPARE(Button()->toolTip(), QStringLiteral("0:00–0:30"));
  }

  // By keyboard: a start of 1:05, a fade-out of 2 s and -14 LUFS, kept with
  // OK; 変換する then writes what the same request writes, byte for byte.
  void dialogWritesTheChosenExcerpt() {
    h_->ChooseModel("KM520S");
    h_->ChooseDrive(card_.toStdU16String());
    QVERIFY(QDir().mkpath(card_ + "usersound"));
    h_->pickers.whilePicking = [this] {
      const FolderPickRequest& request = h_->pickers.folderPicks.back().request;
      if (h_->pickers.folderAnswers.empty()) {
        h_->pickers.folderAnswers.push_back(QUrl::fromLocalFile(request.startFolder));
      }
    };
    h_->PathEdit()->setText(song_);
    Button()->setFocus();
    QTest::keyClick(Button(), Qt::Key_Return);
    ExcerptWindow* window = Window();
    QVERIFY(window != nullptr);
    QSignalSpy decoded(window, &ExcerptWindow::decodingFinished);
    QVERIFY(window->InputSeconds() || decoded.wait(10000));
    QTRY_VERIFY(Find<WaveformView>(window, "waveformView")->hasFocus());
    const auto type = [window](Qt::Key key, const QString& text = {}) {
      QTest::keyClick(QApplication::focusWidget(), key);
      if (!text.isEmpty()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), text);
      }
      static_cast<void>(window);
    };
    type(Qt::Key_Tab, "1:05");             // startEdit
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(window->isVisible());
    type(Qt::Key_Tab);                     // fadeInSpin
    type(Qt::Key_Tab, "2");                // fadeOutSpin
    type(Qt::Key_Tab);                     // loudnessCheck
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    type(Qt::Key_Tab);                     // loudnessSpin, at -14 LUFS
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("loudnessSpin"));
    QWidget* ok = Find<QDialogButtonBox>(window, "buttonBox")->button(QDialogButtonBox::Ok);
    while (QApplication::focusWidget() != ok) type(Qt::Key_Tab);
    QTest::keyClick(ok, Qt::Key_Return);
    QTRY_VERIFY(Window() == nullptr);
    QCOMPARE(Button()->toolTip(), QStringLiteral("1:05–1:35, フェードアウト 2 s, −14 LUFS"));

    QTest::mouseClick(h_->ConvertButton(), Qt::LeftButton);
    h_->WaitForConversion();
    QCOMPARE(h_->boxes.Texts().back(), std::u16string(u"出力が完了しました"));
    QTemporaryDir expected;
    const QString path = expected.filePath("usersound.dat");
    const ConversionResult result = Convert(
        {.input = song_.toStdString(),
         .output = path.toStdString(),
         .profile = LookupModelProfile(u"KM520S"),
         .kind = SoundKind::kUserSound,
         .excerpt = {.startSeconds = 65.0, .fadeInSeconds = 0.0, .fadeOutSeconds = 2.0,
                     .loudness = -14.0},
         .reporter = {.progress = {}, .traceLine = {}, .note = {}}},
        h_->libraries);
    QCOMPARE(result.outcome, ConversionOutcome::kWritten);
    const QByteArray written = ReadAll(card_ + "usersound/usersound.dat");
    QCOMPARE(written.size(), 30 * 44100 * 2);
    QVERIFY(written == ReadAll(path));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int status = 0;
  {
    ExcerptWindowTest test;
    status |= QTest::qExec(&test, argc, argv);
  }
  {
    MainDialogExcerptTest test;
    status |= QTest::qExec(&test, argc, argv);
  }
  return status;
}

#include "excerpt_window_test.moc"
