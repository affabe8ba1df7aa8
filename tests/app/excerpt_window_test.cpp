// The excerpt window offscreen, alone and from the main dialog: placing the
// start by click, drag, keys and the start box; what each field makes of
// what is typed, and the starts that the command line reads the same way;
// the limit of the model and the kind, and the start asked for kept across
// a shorter one; clamping at the input's end; the settings dropped for
// another input; a conversion through the dialog that writes what the same
// request writes; the play button without an audio output; inputs that ▶
// cannot play, and why; 「おすすめ」 and what the status line says of it.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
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

#include "app/excerpt_summary.h"
#include "app/excerpt_window.h"
#include "app/waveform_view.h"
#include "app/excerpt_suggestion_status.h"
#include "convert/conversion.h"
#include "convert/excerpt_suggestion_reading.h"
#include "os/sound/sound_server_pulse.h"
#include "support/dialog_harness.h"
#include "support/riff_builder.h"
#include "support/typed_start_texts.h"

namespace {

constexpr char kCard[] = "/media/user/CARD";
const QString kFixtures = QStringLiteral(SONVEXA_TEST_DATA_DIR);

// A WAV file of `seconds` of a 440 Hz sine at `rate`, mono, whose level
// rises over the song, so that every excerpt sounds different.
void WriteSong(const QString& path, int seconds, std::uint32_t rate = 8000) {
  std::vector<std::int16_t> samples = riff::Sine16(440, rate, seconds * rate, 1.0);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(samples[i] * (0.05 + 0.5 * i / samples.size()));
  }
  std::ofstream(path.toStdString(), std::ios::binary)
      << riff::Wave16(riff::Pcm(1, rate, 16), samples);
}

// A WAV file of `silence` seconds of silence, then `sound` seconds of a
// steady 440 Hz tone, at 8 kHz, mono.
void WriteToneAfterSilence(const QString& path, double silence, double sound) {
  constexpr std::uint32_t kRate = 8000;
  std::vector<std::int16_t> samples(static_cast<std::size_t>(silence * kRate));
  const std::vector<std::int16_t> tone =
      riff::Sine16(440, kRate, static_cast<std::size_t>(sound * kRate), 0.3);
  samples.insert(samples.end(), tone.begin(), tone.end());
  std::ofstream(path.toStdString(), std::ios::binary)
      << riff::Wave16(riff::Pcm(1, kRate, 16), samples);
}

// What the command line's --start auto chooses for `input`.
suggest::ExcerptSuggestion SuggestionFor(const QString& input, const SoundLibraries& libraries,
                                         SoundKind kind = SoundKind::kUserSound) {
  const std::expected<suggest::ExcerptSuggestion, ConversionResult> suggestion =
      SuggestExcerptFor({.input = input.toStdString(),
                         .output = StandardOutput{},
                         .profile = LookupModelProfile(u"KM520S"),
                         .kind = kind,
                         .excerpt = {},
                         .reporter = {.progress = {}, .traceLine = {}, .note = {}}},
                        libraries);
  return suggestion.value_or(suggest::ExcerptSuggestion{.startSeconds = -1.0});
}

// Types `text` into `edit` as a user does: ASCII key by key, anything else
// as an input method commits it.
void TypeText(QWidget* edit, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(edit, c.toLatin1());
      continue;
    }
    QInputMethodEvent committed;
    committed.setCommitString(QString(c));
    QApplication::sendEvent(edit, &committed);
  }
}

// Replaces the text of `edit` with `text`, typed, and leaves it by Tab.
void Retype(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  TypeText(edit, text);
  QTest::keyClick(edit, Qt::Key_Tab);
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
  os::PulseSoundServer soundServer_{"Sonvexa tests"};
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
        libraries_, boxes_, soundServer_, nullptr, keepBudget);
    QSignalSpy decoded(window_.get(), &ExcerptWindow::decodingFinished);
    window_->open();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    if (wait && decoded.isEmpty()) QVERIFY(decoded.wait(10000));
  }

  WaveformView* View() { return Find<WaveformView>(window_.get(), "waveformView"); }
  QPushButton* OkButton() {
    return Find<QDialogButtonBox>(window_.get(), "buttonBox")->button(QDialogButtonBox::Ok);
  }
  QLineEdit* StartEdit() { return Find<QLineEdit>(window_.get(), "startEdit"); }
  double Start() { return window_->Excerpt().startSeconds; }
  bool HasOutput() const { return !soundServer_.State().defaultSink.name.empty(); }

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

  // The lower strip shows three limits around the excerpt, whatever the
  // song's length: a drag there moves the start by the seconds dragged at
  // its own scale, and the strip holds still until the button goes up; a
  // click puts the start where it points.  Whichever strip moved the
  // start, the lower one centres the excerpt again, as far as the song
  // allows.
  void placingTheStartInTheZoomedStrip() {
    const QString long_ = music_->filePath("five_minutes.wav");
    WriteSong(long_, 300);
    OpenWindow(long_, "KM520S", SoundKind::kUserSound,
               {.startSeconds = 100.0, .fadeInSeconds = 0.0, .fadeOutSeconds = 0.0,
                .loudness = std::nullopt});
    auto* zoomed = Find<WaveformView>(window_.get(), "zoomedWaveformView");
    QCOMPARE(zoomed->ShownSeconds(), 90.0);
    QCOMPARE(zoomed->ShownFrom(), 70.0);
    const double perPixel = 90.0 / zoomed->WaveArea().width();
    const int y = zoomed->WaveArea().center().y();

    const int grab = zoomed->PositionOf(110.0);
    QTest::mousePress(zoomed, Qt::LeftButton, {}, QPoint(grab, y));
    QTest::mouseMove(zoomed, QPoint(grab + 100, y));
    QCOMPARE(zoomed->ShownFrom(), 70.0);
    QTest::mouseMove(zoomed, QPoint(grab + 120, y));
    QTest::mouseRelease(zoomed, Qt::LeftButton, {}, QPoint(grab + 120, y));
    QVERIFY2(std::abs(Start() - (100.0 + 120 * perPixel)) <= perPixel,
             qPrintable(QString::number(Start())));
    QCOMPARE(zoomed->ShownFrom(), Start() - 30.0);

    const double from = zoomed->ShownFrom();
    QTest::mouseClick(zoomed, Qt::LeftButton, {}, QPoint(zoomed->PositionOf(from + 80.0), y));
    QVERIFY2(std::abs(Start() - (from + 80.0)) <= perPixel, qPrintable(QString::number(Start())));
    QCOMPARE(zoomed->ShownFrom(), Start() - 30.0);

    WaveformView* whole = View();
    QTest::mouseClick(whole, Qt::LeftButton, {}, QPoint(whole->PositionOf(12.0), y));
    QCOMPARE(zoomed->ShownFrom(), 0.0);
    for (int i = 0; i < 300; ++i) QTest::keyClick(whole, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(Start(), 270.0);
    QCOMPARE(zoomed->ShownFrom(), 210.0);
  }

  // The fades narrow the shaded window in both strips as their gain does:
  // silent at the excerpt's ends, half way up half way through a fade.
  void fadesAreDrawnAsRamps() {
    OpenWindow(song_, "KM520S", SoundKind::kUserSound,
               {.startSeconds = 20.0, .fadeInSeconds = 10.0, .fadeOutSeconds = 5.0,
                .loudness = std::nullopt});
    struct Pixel {
      double seconds;  // into the input
      double height;   // above the middle, in parts of the wave's half height
      bool shaded;
    };
    const Pixel pixels[] = {
        {21.0, 0.8, false},  // a tenth into the fade-in
        {25.0, 0.4, true},   {25.0, 0.6, false},  // half way through it
        {35.0, 0.9, true},                        // between the fades
        {47.5, 0.4, true},   {47.5, 0.6, false},  // half way through the fade-out
        {49.5, 0.8, false},                       // a tenth before the end
        {15.0, 0.4, false},                       // before the excerpt
    };
    for (const char* name : {"waveformView", "zoomedWaveformView"}) {
      auto* view = Find<WaveformView>(window_.get(), name);
      const QImage image = view->grab().toImage();
      const QColor background = view->palette().color(QPalette::Base);
      const QRect area = view->WaveArea();
      for (const Pixel& pixel : pixels) {
        const QPoint at(view->PositionOf(pixel.seconds),
                        static_cast<int>(area.top() + area.height() / 2.0 * (1.0 - pixel.height)));
        const bool shaded = image.pixelColor(at) != background;
        QVERIFY2(shaded == pixel.shaded, qPrintable(QStringLiteral("%1 at %2 s, %3 up")
                                                        .arg(name)
                                                        .arg(pixel.seconds)
                                                        .arg(pixel.height)));
      }
    }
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

  // What each field makes of what is typed, left by Tab: the text it then
  // shows, the value used, the note beside it, and whether OK takes it.  A
  // refused text stays as typed and the value used stays as it was (start
  // 0:00, no fades, −14 LUFS); mended, OK takes it.
  void typedValues_data() {
    QTest::addColumn<int>("songSeconds");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("used");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("ok");
    const QString notATime = "時間として読めません（例: 1:05、65.5、1:05:00）";
    const QString negative = "負の時間は指定できません";
    const QString pastTheEnd = "曲は 1:40.000 で終わるため、それより前を指定してください";
    const QString fadeOf30 = "30.0 秒より長いフェードは指定できないため 30.0 秒にしました";
    const QString notANumber = "数値で入力してください（例: −14）";
    const auto row = [](const char* name, int song, const char* field, const QString& typed,
                        const QString& shown, double used, const QString& note, bool ok) {
      QTest::newRow(name) << song << QString(field) << typed << shown << used << note << ok;
    };
    // 開始位置 on a 100 s song: an excerpt of 30 s starts by 1:10.
    row("start m:ss.fff", 100, "start", "1:05.25", "1:05.250", 65.25, "", true);
    row("start seconds", 100, "start", "42", "0:42.000", 42.0, "", true);
    row("start hh:mm:ss", 100, "start", "0:01:05.5", "1:05.500", 65.5, "", true);
    row("start full-width", 100, "start", "１：０５．５", "1:05.500", 65.5, "", true);
    row("start in spaces", 100, "start", "  0:42\u3000", "0:42.000", 42.0, "", true);
    row("start nanoseconds", 100, "start", "0:00.0000625", "0:00.0000625", 0.0000625, "", true);
    row("start too late for 30 s", 100, "start", "1:15", "1:10.000", 70.0,
        "1:15.000 からでは範囲が曲の終わりを越えるため 1:10.000 にしました", true);
    row("start past the end", 100, "start", "1:05:00", "1:05:00", 0.0, pastTheEnd, false);
    row("start at the end", 100, "start", "1:40", "1:40", 0.0, pastTheEnd, false);
    row("start after a day", 100, "start", "24:00:01", "24:00:01", 0.0,
        "24:00:00 より後は指定できません", false);
    row("start negative", 100, "start", "-1", "-1", 0.0, negative, false);
    row("start minus sign", 100, "start", "−1", "−1", 0.0, negative, false);
    row("start 99:99", 100, "start", "99:99", "99:99", 0.0, notATime, false);
    row("start text", 100, "start", "abc", "abc", 0.0, notATime, false);
    row("start decimal comma", 100, "start", "2:00,5", "2:00,5", 0.0,
        "小数点には「.」を使ってください（例: 2:00.5）", false);
    row("start empty", 100, "start", "", "", 0.0, "開始位置を入力してください", false);
    // フェードイン and フェードアウト: at most the excerpt, 30 s or what the
    // song leaves of it.
    row("fade seconds", 100, "fadeOut", "12.5", "12.5", 12.5, "", true);
    row("fade full-width", 100, "fadeIn", "０．５", "0.5", 0.5, "", true);
    row("fade too long", 100, "fadeOut", "45", "30.0", 30.0, fadeOf30, true);
    row("fade as long as a short song", 3, "fadeIn", "3", "2.9", 2.9,
        "2.9 秒より長いフェードは指定できないため 2.9 秒にしました", true);
    row("fade hh:mm:ss", 100, "fadeOut", "1:00:00", "30.0", 30.0, fadeOf30, true);
    row("fade after a day", 100, "fadeOut", "25:00:00", "30.0", 30.0, fadeOf30, true);
    row("fade none", 100, "fadeIn", "なし", "なし", 0.0, "", true);
    row("fade empty", 100, "fadeOut", "", "なし", 0.0, "", true);
    row("fade negative", 100, "fadeIn", "-1", "-1", 0.0, negative, false);
    row("fade full-width minus", 100, "fadeIn", "－１", "－１", 0.0, negative, false);
    row("fade decimal comma", 100, "fadeOut", "0,5", "0,5", 0.0,
        "小数点には「.」を使ってください（例: 2.5）", false);
    row("fade text", 100, "fadeOut", "abc", "abc", 0.0, "秒数で入力してください（例: 2.5、なし）",
        false);
    // 音量: −70 to 0 LUFS.
    row("loudness", 100, "loudness", "-20", "−20.0", -20.0, "", true);
    row("loudness decimals", 100, "loudness", "-14.25", "−14.25", -14.25, "", true);
    row("loudness minus sign", 100, "loudness", "−23", "−23.0", -23.0, "", true);
    row("loudness full-width", 100, "loudness", "－２３．５", "−23.5", -23.5, "", true);
    row("loudness too low", 100, "loudness", "-80", "−70.0", -70.0,
        "−70 LUFS より小さい値は指定できないため −70 LUFS にしました", true);
    row("loudness too high", 100, "loudness", "5", "0.0", 0.0,
        "0 LUFS より大きい値は指定できないため 0 LUFS にしました", true);
    row("loudness decimal comma", 100, "loudness", "-14,5", "-14,5", -14.0,
        "小数点には「.」を使ってください（例: −14.5）", false);
    row("loudness text", 100, "loudness", "loud", "loud", -14.0, notANumber, false);
    row("loudness empty", 100, "loudness", "", "", -14.0, notANumber, false);
  }
  void typedValues() {
    QFETCH(int, songSeconds);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(double, used);
    QFETCH(QString, note);
    QFETCH(bool, ok);
    QString song = song_;
    if (songSeconds != 100) {
      song = music_->filePath(QStringLiteral("song%1.wav").arg(songSeconds));
      WriteSong(song, songSeconds);
    }
    OpenWindow(song, "KM520S", SoundKind::kUserSound, {.loudness = -14.0});
    QLineEdit* edit = Find<QLineEdit>(window_.get(), qPrintable(field + "Edit"));
    QLabel* noteLabel = Find<QLabel>(window_.get(), qPrintable(field + "Note"));
    Retype(edit, typed);
    QCOMPARE(edit->text(), shown);
    const ExcerptOptions& excerpt = window_->Excerpt();
    const double value = field == "start"    ? excerpt.startSeconds
                         : field == "fadeIn"  ? excerpt.fadeInSeconds
                         : field == "fadeOut" ? excerpt.fadeOutSeconds
                                              : excerpt.loudness.value_or(NAN);
    QCOMPARE(value, used);
    QCOMPARE(noteLabel->text(), note);
    QCOMPARE(edit->accessibleDescription(), note);
    QCOMPARE(OkButton()->isEnabled(), ok);
    QVERIFY(window_->isVisible());
    if (ok) return;
    Retype(edit, field == "loudness" ? "-16" : "5");
    QVERIFY(OkButton()->isEnabled());
    QCOMPARE(noteLabel->text(), QString());
  }

  // Each start that the command line is tested with (tests/cli) gives the
  // same sample counts here, on a 70-minute song, `65:00` and `1:05:00`
  // alike; a start that the command line refuses is refused here too, and
  // so is a start at a day, long past the song's end.
  void typedStartsAsTheCommandLineReadsThem() {
    const QString longSong = music_->filePath("seventy_minutes.wav");
    WriteSong(longSong, 70 * 60, 2000);
    OpenWindow(longSong);
    QCOMPARE(window_->InputSeconds(), std::optional(4200.0));
    for (const TypedStartText& typed : kTypedStartTexts) {
      const QString label = QString::fromUtf8(typed.label.data(), typed.label.size());
      Retype(StartEdit(), QString::fromUtf8(typed.text.data(), typed.text.size()));
      const bool taken = typed.seconds && *typed.seconds < 4200.0;
      QVERIFY2(OkButton()->isEnabled() == taken, qPrintable(label));
      if (!taken) continue;
      for (const std::uint32_t rate : {32000u, 44100u}) {
        QVERIFY2(ExcerptStartFrame(window_->Excerpt(), rate) ==
                     static_cast<std::uint64_t>(std::llround(*typed.seconds * rate)),
                 qPrintable(label));
      }
    }
  }

  // A fade typed key by key counts once the box is left, as typed.
  void typingAFade() {
    OpenWindow(song_);
    auto* fadeOut = Find<QLineEdit>(window_.get(), "fadeOutEdit");
    fadeOut->setFocus();
    fadeOut->selectAll();
    QTest::keyClicks(fadeOut, "12.5");
    QCOMPARE(window_->Excerpt().fadeOutSeconds, 0.0);
    QTest::keyClick(fadeOut, Qt::Key_Tab);
    QCOMPARE(window_->Excerpt().fadeOutSeconds, 12.5);
    QCOMPARE(fadeOut->text(), QStringLiteral("12.5"));
  }

  // Enter in the start box ends the editing and leaves the window open,
  // a refused text too.
  void enterInTheStartBox() {
    OpenWindow(song_, "KM520S", SoundKind::kOpening);
    QLineEdit* edit = StartEdit();
    edit->setFocus();
    for (const char* typed : {"1:05.25", "soon"}) {
      edit->selectAll();
      QTest::keyClicks(edit, typed);
      QTest::keyClick(edit, Qt::Key_Return);
      QVERIFY(window_->isVisible());
    }
    QCOMPARE(Start(), 65.25);
    QCOMPARE(edit->text(), QStringLiteral("soon"));
    QCOMPARE(window_->result(), 0);
  }

  // The keyboard's way through the window, and Enter on OK keeps the
  // settings.
  void tabOrderAndEnter() {
    OpenWindow(song_);
    QStringList order;
    const QStringList names{"waveformView",  "startEdit",    "suggestButton",
                            "fadeInEdit",    "fadeOutEdit",  "loudnessCheck",
                            "loudnessEdit",  "playButton"};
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
    const double longest = LongestFade(0.0, 30.0, window_->InputSeconds());
    QVERIFY(longest < 2.0);
    Retype(Find<QLineEdit>(window_.get(), "fadeOutEdit"), "10");
    Retype(Find<QLineEdit>(window_.get(), "fadeInEdit"), "10");
    QCOMPARE(window_->Excerpt().fadeOutSeconds, longest);
    QCOMPARE(window_->Excerpt().fadeInSeconds, longest);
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
    if (HasOutput()) QSKIP("this machine has an audio output");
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
    Retype(Find<QLineEdit>(window_.get(), "loudnessEdit"), "-20");
    QTRY_VERIFY2(label->text().endsWith("変換後 −20.0 LUFS"), qPrintable(label->text()));
    Find<QCheckBox>(window_.get(), "loudnessCheck")->setChecked(false);
    QTRY_VERIFY2(label->text().startsWith("測定値: −") && !label->text().contains("変換後"),
                 qPrintable(label->text()));
    QVERIFY(!window_->Excerpt().loudness.has_value());
  }

  // With an audio output (a sound server's null sink will do): ▶ plays the
  // render, ■ stops it, and the excerpt plays to its end by itself.
  void playsTheExcerpt() {
    if (!HasOutput()) QSKIP("no audio output");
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
    auto* suggest = Find<QPushButton>(window_.get(), "suggestButton");
    QVERIFY(!suggest->isEnabled());
    QCOMPARE(suggest->toolTip(), status);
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

  // 「おすすめ」 places the start where the command line's --start auto
  // does, the start field following, and the status line
  // says where and why in one line: a song without a chorus at its first
  // sound, past its leading silence; a song shorter than the limit too, its
  // start then kept where the whole excerpt fits, as any start is.  The user
  // moves it on as ever.
  void suggestionFromTheButton_data() {
    QTest::addColumn<double>("silence");
    QTest::addColumn<double>("sound");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("startNote");
    QTest::newRow("no repetition, after silence")
        << 3.25 << 60.0 << "繰り返す区間がないため、最初の音から（0:03）" << "";
    QTest::newRow("shorter than the limit")
        << 1.25 << 20.0 << "曲が範囲より短いため、最初の音から（0:01）"
        << "0:01.250 からでは範囲が曲の終わりを越えるため 0:00.000 にしました";
  }
  void suggestionFromTheButton() {
    QFETCH(double, silence);
    QFETCH(double, sound);
    QFETCH(QString, status);
    QFETCH(QString, startNote);
    const QString input = music_->filePath("tone.wav");
    WriteToneAfterSilence(input, silence, sound);
    const suggest::ExcerptSuggestion expected = SuggestionFor(input, libraries_);
    QCOMPARE(expected.startSeconds, silence);
    OpenWindow(input);
    auto* button = Find<QPushButton>(window_.get(), "suggestButton");
    QVERIFY(button->isEnabled());
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    QLabel* line = Find<QLabel>(window_.get(), "statusLabel");
    QTRY_COMPARE(line->text(), status);
    QCOMPARE(line->toolTip(),
             input + ": suggest: chose " + FormatStartTime(silence) + " (" +
                 QString::fromStdString(DescribeSuggestion(expected)) + ")");
    QCOMPARE(window_->AskedExcerpt().startSeconds, expected.startSeconds);
    const double used = startNote.isEmpty() ? silence : 0.0;
    QCOMPARE(Start(), used);
    QCOMPARE(StartEdit()->text(), FormatStartTime(used));
    QCOMPARE(Find<QLabel>(window_.get(), "startNote")->text(), startNote);

    // Moved by hand afterwards: the line no longer speaks of it.
    QTest::keyClick(View(), Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(Start(), std::min(used + 1.0, std::max(0.0, silence + sound - 30.0)));
    QVERIFY2(!line->text().contains("最初の音"), qPrintable(line->text()));
  }

  // A chorus is named by how often its section is heard, and where it
  // starts; the tooltip gives the time to the millisecond and the command
  // line's own words.
  void statusOfAChorus() {
    const ExcerptStatus status = SuggestionStatus(
        "/music/song.mp3", {.startSeconds = 161.25,
                            .kind = suggest::SuggestionKind::kChorus,
                            .why = suggest::NoChorusReason::kNone,
                            .timesHeard = 3});
    QCOMPARE(status.cause, QStringLiteral("繰り返し 3 回の区間の先頭（2:41）"));
    QCOMPARE(status.why.ToText(),
             "/music/song.mp3: suggest: chose 2:41.250 (the start of a section heard 3 times)");
  }

  // Pressed while the input decodes, 「おすすめ」 says it waits and applies
  // at the decoding's end; a start the user places meanwhile wins.
  void suggestionWhileDecoding() {
    const QString input = music_->filePath("long_tone.wav");
    WriteToneAfterSilence(input, 4.0, 1200.0);
    const double expected = SuggestionFor(input, libraries_).startSeconds;
    QVERIFY(expected > 1.0);
    for (const bool moved : {false, true}) {
      OpenWindow(input, "KM520S", SoundKind::kUserSound, {}, 0, false);
      QSignalSpy decoded(window_.get(), &ExcerptWindow::decodingFinished);
      auto* button = Find<QPushButton>(window_.get(), "suggestButton");
      QVERIFY(button->isEnabled());
      QTest::mouseClick(button, Qt::LeftButton);
      if (window_->InputSeconds()) QSKIP("the input decoded before the button was pressed");
      QLabel* line = Find<QLabel>(window_.get(), "statusLabel");
      QCOMPARE(line->text(), QStringLiteral("曲を読み終えたらおすすめの位置にします"));
      if (moved) QTest::keyClick(View(), Qt::Key_Right, Qt::ShiftModifier);
      QVERIFY(decoded.wait(30000));
      QTRY_VERIFY(!line->text().contains("読み終えたら"));
      QTest::qWait(200);
      QCOMPARE(Start(), moved ? 1.0 : expected);
      window_.reset();
      QThreadPool::globalInstance()->waitForDone();
    }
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
  void ChooseStart(const QString& start) { ChooseValue("startEdit", start); }

  // Types `text` into the window's field `edit` and keeps it with OK.
  void ChooseValue(const char* editName, const QString& text) {
    ExcerptWindow* window = OpenWindow();
    QVERIFY(window != nullptr);
    QVERIFY(window->isModal());
    QLineEdit* edit = Find<QLineEdit>(window, editName);
    edit->setText(text);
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
      QCOMPARE(h_->Find<QLabel>("excerptSummary")->isEnabled(), path.enabled);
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

  // 「おすすめ」 is a change like any other: Cancel drops it, OK keeps it,
  // for the kind chosen (the opening sound's limit).
  void suggestionCancelledOrKept() {
    const QString input = music_->filePath("tone.wav");
    WriteToneAfterSilence(input, 2.5, 40.0);
    h_->ChooseModel("KM520S");
    QTest::mouseClick(h_->OpeningRadio(), Qt::LeftButton);
    h_->PathEdit()->setText(input);
    const double expected = SuggestionFor(input, h_->libraries, SoundKind::kOpening).startSeconds;
    QCOMPARE(expected, 2.5);
    for (const bool keep : {false, true}) {
      ExcerptWindow* window = OpenWindow();
      QVERIFY(window != nullptr);
      QTest::mouseClick(Find<QPushButton>(window, "suggestButton"), Qt::LeftButton);
      QTRY_COMPARE(window->Excerpt().startSeconds, expected);
      if (keep) {
        QTest::mouseClick(
            Find<QDialogButtonBox>(window, "buttonBox")->button(QDialogButtonBox::Ok),
            Qt::LeftButton);
      } else {
        QTest::keyClick(window, Qt::Key_Escape);
      }
      QTRY_VERIFY(Window() == nullptr);
      QCOMPARE(Button()->toolTip(), keep ? QStringLiteral("0:02–0:12") : QStringLiteral("0:00–0:10"));
    }
  }

  // The start and the fade asked for stay as asked: another kind clamps
  // only what is used while it holds, in the window too, where a note says
  // so, and the first kind brings them back.
  void askedExcerptKeptAcrossTheKinds() {
    h_->ChooseModel("KM520S");
    QTest::mouseClick(h_->OpeningRadio(), Qt::LeftButton);
    h_->PathEdit()->setText(song_);
    ChooseStart("1:30");
    QCOMPARE(Button()->toolTip(), QStringLiteral("1:30–1:40"));
    QTest::mouseClick(h_->UserSoundRadio(), Qt::LeftButton);
    QCOMPARE(Button()->toolTip(), QStringLiteral("1:10–1:40"));

    // Opened with the user sound's limit, and closed with OK untouched.
    ExcerptWindow* window = OpenWindow();
    QVERIFY(window != nullptr);
    QCOMPARE(Find<QLineEdit>(window, "startEdit")->text(), QStringLiteral("1:10.000"));
    QCOMPARE(Find<QLabel>(window, "startNote")->text(),
             QStringLiteral("1:30.000 からでは範囲が曲の終わりを越えるため 1:10.000 にしました"));
    QTest::mouseClick(
        Find<QDialogButtonBox>(window, "buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(Window() == nullptr);
    QCOMPARE(Button()->toolTip(), QStringLiteral("1:10–1:40"));
    QTest::mouseClick(h_->OpeningRadio(), Qt::LeftButton);
    QCOMPARE(Button()->toolTip(), QStringLiteral("1:30–1:40"));

    // A fade longer than the opening sound.
    QTest::mouseClick(h_->UserSoundRadio(), Qt::LeftButton);
    ChooseValue("fadeOutEdit", "20");
    QCOMPARE(Button()->toolTip(), QStringLiteral("1:10–1:40, フェードアウト 20 s"));
    QTest::mouseClick(h_->OpeningRadio(), Qt::LeftButton);
    QCOMPARE(Button()->toolTip(), QStringLiteral("1:30–1:40, フェードアウト 10 s"));
    QTest::mouseClick(h_->UserSoundRadio(), Qt::LeftButton);
    QCOMPARE(Button()->toolTip(), QStringLiteral("1:10–1:40, フェードアウト 20 s"));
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
    type(Qt::Key_Tab);                     // suggestButton
    type(Qt::Key_Tab);                     // fadeInEdit
    type(Qt::Key_Tab, "2");                // fadeOutEdit
    type(Qt::Key_Tab);                     // loudnessCheck
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    type(Qt::Key_Tab);                     // loudnessEdit, at -14 LUFS
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("loudnessEdit"));
    QCOMPARE(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text(), QStringLiteral("−14.0"));
    QWidget* ok = Find<QDialogButtonBox>(window, "buttonBox")->button(QDialogButtonBox::Ok);
    while (QApplication::focusWidget() != ok) type(Qt::Key_Tab);
    QTest::keyClick(ok, Qt::Key_Return);
    QTRY_VERIFY(Window() == nullptr);
    QCOMPARE(Button()->toolTip(), QStringLiteral("1:05–1:35, フェードアウト 2 s, −14 LUFS"));
    // Shown beside the button too, not only in its tooltip.
    QCOMPARE(h_->Find<QLabel>("excerptSummary")->text(), Button()->toolTip());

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
