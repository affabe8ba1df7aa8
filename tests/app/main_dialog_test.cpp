// The main dialog as a user meets it, offscreen: its initial state, its
// layout, the model list that arrives after the window shows (from a server
// that never answers too), the input file (Browse, drop, typing), the model
// choice with the enabling rules, and closing.
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <atomic>
#include <future>
#include <iterator>
#include <memory>
#include <string>

#include "app/dialog_units.h"
#include "app/main_dialog.h"
#include "os/network/network_links.h"
#include "os/text/text_encoding.h"
#include "productlist/product_list_download.h"
#include "productlist/product_list_url.h"
#include "support/dialog_harness.h"
#include "support/product_list_servers.h"

namespace {

QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The dialog as designed, written out here instead of read from the code
// that builds it, so that a wrong number or a typo there shows.  Positions
// and sizes are in dialog units; a combo box's height includes its drop-down
// list.
struct DesignedControl {
  const char* className;
  const char* name;
  const char16_t* text;
  DialogRect rect;
};

constexpr DialogRect kDesignedDialogRect = {0, 0, 327, 137};

constexpr DesignedControl kDesignedControls[] = {
    {"QLabel", "fileLabel", u"▼変換する音楽ファイルを選択してください。", {7, 7, 213, 11}},
    {"QLineEdit", "pathEdit", u"", {7, 18, 250, 12}},
    {"QPushButton", "browseButton", u"参照", {265, 18, 55, 12}},
    {"QLabel", "note", u"※選択できるファイルはwav/mp3のみになります。", {7, 30, 191, 8}},
    {"QLabel", "modelLabel", u"▼使用する機種を選択してください。", {7, 42, 118, 8}},
    {"QComboBox", "modelCombo", u"", {7, 51, 249, 30}},
    {"QLabel", "kindLabel", u"▼音声タイプを選択してください。", {7, 68, 111, 8}},
    {"QRadioButton", "userSoundRadio", u"ユーザーサウンド", {7, 77, 71, 10}},
    {"QRadioButton", "openingRadio", u"オープニング", {81, 77, 57, 10}},
    {"QPushButton", "convertButton", u"変換する", {126, 116, 76, 14}},
    {"QPushButton", "closeButton", u"閉じる", {265, 117, 55, 13}},
    {"QLabel", "driveLabel", u"▼SDカードのドライブを選択してください。", {7, 90, 141, 8}},
    {"QComboBox", "driveCombo", u"", {7, 99, 65, 30}},
};

const QStringList kBuiltInModels = {QStringLiteral("KM520S"), QStringLiteral("その他製品"), "", ""};

// A model list that arrives when the test says so: the loading blocks until
// Release(), then gives the list, downloaded or built in.
class HeldModelList {
 public:
  ModelListLoader Loader() {
    return [this] {
      started = true;
      const bool downloaded = release_.get_future().get();
      ModelList list{.downloaded = downloaded, .productText = {}, .productList = {}, .items = {},
                     .whyBuiltIn = {}};
      if (downloaded) {
        list.items = {u"KIRU413P", u"KM520S"};
      } else {
        list.items.assign(kBuiltInModelList.begin(), kBuiltInModelList.end());
        list.whyBuiltIn.reason = "held back by the test";
      }
      returned = true;
      return list;
    };
  }
  void Release(bool downloaded) { release_.set_value(downloaded); }

  std::atomic<bool> started{false};
  std::atomic<bool> returned{false};

 private:
  std::promise<bool> release_;
};

}  // namespace

class MainDialogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DialogHarness> h_;
  QString savedCurrentDir_;

  // Chooses a model the way a user does: opens the list and clicks the item.
  void ChooseModel(int index) { DialogHarness::ChooseItem(h_->ModelCombo(), index); }
  void ChooseModel(const QString& name) { h_->ChooseModel(name); }

  void TypePath(const QString& text) { QTest::keyClicks(h_->PathEdit(), text); }

  void ClearPath() {
    h_->PathEdit()->setFocus();
    QTest::keyClick(h_->PathEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(h_->PathEdit(), Qt::Key_Backspace);
  }

  // Drops files onto the dialog at the path edit, through the window as the
  // platform delivers a drop.
  void Drop(const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    h_->Drop(mime);
  }

  void Browse(const QString& answer) {
    h_->pickers.answers.push_back(answer);
    QTest::mouseClick(h_->BrowseButton(), Qt::LeftButton);
  }

 private slots:
  void init() {
    h_ = std::make_unique<DialogHarness>();
    h_->productList.body = u"KIRU413P\r\nKM520S\r\n";
    savedCurrentDir_ = QDir::currentPath();
  }

  void cleanup() {
    h_.reset();
    QDir::setCurrent(savedCurrentDir_);
  }

  void initialState() {
    h_->Open();
    QCOMPARE(h_->dlg->windowTitle(), QStringLiteral("サウンドデータ変換ツール (ソノリカソフト)"));
    QCOMPARE(h_->productList.downloads, 1);
    QVERIFY(h_->PathEdit()->text().isEmpty());
    QVERIFY(!h_->ConvertButton()->isEnabled());
    QVERIFY(h_->UserSoundRadio()->isChecked());
    QVERIFY(!h_->OpeningRadio()->isChecked());
    QVERIFY(!h_->OpeningRadio()->isEnabled());
    QVERIFY(h_->UserSoundRadio()->isEnabled());
    // The failed download leaves the built-in list, four slots, nothing
    // chosen, and the dialog above other windows.
    QCOMPARE(h_->ModelTexts(), kBuiltInModels);
    QCOMPARE(h_->ModelCombo()->currentIndex(), -1);
    QVERIFY(h_->dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(h_->dlg->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(h_->DriveCombo()->currentIndex(), -1);
    // The focus starts in the path edit; the drive poll runs.
    QCOMPARE(QApplication::focusWidget(), h_->PathEdit());
    QVERIFY(h_->DrivePoll()->isActive());
    QCOMPARE(h_->DrivePoll()->interval(), 1000);
    QVERIFY(h_->boxes.shown.empty());
    QVERIFY(h_->pickers.picks.empty());
  }

  void downloadedListIsOffered() {
    h_->productList.succeeds = true;
    h_->Open();
    QCOMPARE(h_->ModelTexts(), (QStringList{"KIRU413P", "KM520S"}));
    QCOMPARE(h_->ModelCombo()->currentIndex(), -1);
    QVERIFY(!h_->dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The downloaded names are chosen like any other.
    ChooseModel(0);
    QVERIFY(!h_->OpeningRadio()->isEnabled());
    TypePath(QStringLiteral("/music/a.wav"));
    QVERIFY(h_->ConvertButton()->isEnabled());
  }

  void emptyDownloadedListOffersNothing() {
    h_->productList.succeeds = true;
    h_->productList.body = u"";
    h_->Open();
    QCOMPARE(h_->ModelCombo()->count(), 0);
    QVERIFY(!h_->dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  }

  // The window shows and takes input while the model list is on its way;
  // the list fills the combo when it comes, and when it is the built-in one
  // the shown window is kept on top, where it was and as it was.
  void modelListArrivesAfterTheWindowShows_data() {
    QTest::addColumn<bool>("downloaded");
    QTest::newRow("downloaded") << true;
    QTest::newRow("built in") << false;
  }

  void modelListArrivesAfterTheWindowShows() {
    QFETCH(bool, downloaded);
    HeldModelList held;
    h_->loadModelList = held.Loader();
    h_->Show();
    QTRY_VERIFY(held.started);
    QCOMPARE(h_->ModelCombo()->count(), 0);
    TypePath(QStringLiteral("/music/a.wav"));
    QVERIFY(!h_->ConvertButton()->isEnabled());
    QTest::mouseClick(h_->BrowseButton(), Qt::LeftButton);
    QCOMPARE(h_->pickers.picks.size(), 1u);
    QVERIFY(!h_->dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const QRect geometry = h_->dlg->geometry();

    held.Release(downloaded);
    h_->WaitForModelList();
    QCOMPARE(h_->ModelTexts(),
             downloaded ? (QStringList{"KIRU413P", "KM520S"}) : kBuiltInModels);
    QCOMPARE(h_->ModelCombo()->currentIndex(), -1);
    QCOMPARE(h_->dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint), !downloaded);
    QCOMPARE(h_->dlg->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), !downloaded);
    QVERIFY(h_->dlg->isVisible());
    QCOMPARE(h_->dlg->geometry(), geometry);
    QCOMPARE(h_->PathEdit()->text(), QStringLiteral("/music/a.wav"));
    ChooseModel(QStringLiteral("KM520S"));
    QVERIFY(h_->ConvertButton()->isEnabled());
    QVERIFY(h_->boxes.shown.empty());
  }

  // The dialog closes at once while the model list is still loading; the
  // loading runs on, and its result, when it comes, goes nowhere.
  void closesWhileTheModelListLoads() {
    HeldModelList held;
    h_->loadModelList = held.Loader();
    h_->Show();
    QTRY_VERIFY(held.started);
    QSignalSpy finished(h_->dlg.get(), &QDialog::finished);
    QTest::keyClick(h_->PathEdit(), Qt::Key_Escape);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!h_->dlg->isVisible());
    h_->dlg.reset();
    QVERIFY(!held.returned);

    held.Release(false);
    QTRY_VERIFY(held.returned);
    QTest::qWait(50);  // the result's way to a watcher that is gone
  }

  // A server that accepts the connection and never answers holds the
  // download up to its time-outs: the window shows at once, and the built-in
  // list fills it, and keeps it on top, when the download gives up.
  void modelListFromAServerThatNeverAnswers() {
    h_.reset();
    ClearProxyEnvironment();
    ProductListServers servers;
    QVERIFY(servers.Start());
    {
      ScriptedNetworkLinks links;  // the machine's own may be down
      const ProductListServer silentServer(
          {.url = ProductListUrlOnHost("127.0.0.1:" + std::to_string(servers.Port("silent"))),
           .links = links});
      // Goes before the server it waits for.
      DialogHarness h;
      h.loadModelList = [&silentServer] { return LoadModelList(silentServer); };
      QElapsedTimer clock;
      clock.start();
      h.Show();
      const qint64 shownAfterMs = clock.elapsed();
      QVERIFY2(shownAfterMs < 1000, qPrintable(QStringLiteral("%1 ms").arg(shownAfterMs)));
      QCOMPARE(h.ModelCombo()->count(), 0);
      QVERIFY(!h.dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

      h.WaitForModelList(60000);
      const qint64 listAfterMs = clock.elapsed();
      QVERIFY2(listAfterMs > shownAfterMs + 2000, qPrintable(QStringLiteral("%1 ms").arg(listAfterMs)));
      QCOMPARE(h.ModelTexts(), kBuiltInModels);
      QVERIFY(h.dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
      QVERIFY(h.dlg->isVisible());
      QCOMPARE(h.productList.downloads, 0);
    }
    servers.Stop();
  }

  void windowTraits() {
    h_->Open();
    const Qt::WindowFlags flags = h_->dlg->windowFlags();
    QVERIFY(flags.testFlag(Qt::Window));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(h_->dlg->minimumSize(), h_->dlg->maximumSize());
    QVERIFY(h_->dlg->acceptDrops());
    QVERIFY(!h_->dlg->windowIcon().isNull());
    QVERIFY(!h_->dlg->windowIcon().pixmap(16, 16).isNull());
    QVERIFY(!h_->dlg->windowIcon().pixmap(256, 256).isNull());
    // No OK button and no default push button.
    for (QPushButton* button : h_->dlg->findChildren<QPushButton*>()) QVERIFY(!button->isDefault());
    QCOMPARE(h_->dlg->findChildren<QPushButton*>().size(), 4);
  }

  void layoutIsTheDesignedOne() {
    h_->Open();
    const DialogBaseUnits units = MeasureDialogBaseUnits(h_->dlg->font());
    QCOMPARE(h_->dlg->size(), DialogUnitsToPixels(kDesignedDialogRect, units).size());
    // Every control, in creation order, of its kind, at its place, with its
    // text; the excerpt button and the summary beside it, our own, come
    // after the kind and cover none of them.
    QList<QWidget*> children = h_->dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QPushButton* excerpt = h_->Find<QPushButton>("excerptButton");
    auto* summary = h_->Find<QLabel>("excerptSummary");
    QCOMPARE(children.indexOf(excerpt), children.indexOf(h_->OpeningRadio()) + 1);
    QCOMPARE(children.indexOf(summary), children.indexOf(excerpt) + 1);
    children.removeOne(excerpt);
    children.removeOne(summary);
    for (QWidget* widget : children) {
      QVERIFY2(!widget->geometry().intersects(excerpt->geometry()),
               qPrintable(widget->objectName()));
      QVERIFY2(!widget->geometry().intersects(summary->geometry()),
               qPrintable(widget->objectName()));
    }
    QVERIFY(!summary->geometry().intersects(excerpt->geometry()));
    QVERIFY(excerpt->fontMetrics().horizontalAdvance(excerpt->text()) <= excerpt->width());
    // The longest summary of a long song fits on the summary's two lines.
    const QString initial = summary->text();
    summary->setText(QStringLiteral(
        "69:30–70:00, フェードイン 12.5 s, フェードアウト 12.5 s, −14.5 LUFS"));
    QVERIFY2(summary->heightForWidth(summary->width()) <= summary->height(),
             qPrintable(QString::number(summary->heightForWidth(summary->width()))));
    summary->setText(initial);
    QCOMPARE(children.size(), static_cast<qsizetype>(std::size(kDesignedControls)));
    for (std::size_t i = 0; i < std::size(kDesignedControls); ++i) {
      const DesignedControl& control = kDesignedControls[i];
      const QString text = QString::fromUtf16(control.text);
      QWidget* widget = children[static_cast<qsizetype>(i)];
      QVERIFY2(widget->inherits(control.className), control.name);
      QCOMPARE(widget->objectName(), QString::fromLatin1(control.name));
      const QRect expected = DialogUnitsToPixels(control.rect, units);
      QCOMPARE(widget->pos(), expected.topLeft());
      QCOMPARE(widget->width(), expected.width());
      if (!widget->inherits("QComboBox")) QCOMPARE(widget->height(), expected.height());
      if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->text(), text);
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) QCOMPARE(button->text(), text);
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) QCOMPARE(edit->text(), text);
    }
    // Every text fits on one line of its control.
    for (QLabel* label : h_->dlg->findChildren<QLabel*>()) {
      QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
               qPrintable(label->text()));
    }
  }

  void tabOrderIsTheCreationOrder() {
    h_->Open();
    QPushButton* excerpt = h_->Find<QPushButton>("excerptButton");
    const QList<QWidget*> expected = {h_->PathEdit(),      h_->BrowseButton(), h_->ModelCombo(),
                                      excerpt,             h_->ConvertButton(), h_->CloseButton(),
                                      h_->DriveCombo()};
    // Convert and the excerpt button are disabled at start; enable them to
    // see their places in the order.
    h_->ConvertButton()->setEnabled(true);
    excerpt->setEnabled(true);
    h_->PathEdit()->setFocus();
    for (int i = 1; i <= expected.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), expected[i % expected.size()]);
    }
  }

  void onlyTheNoteIsRed() {
    h_->Open();
    const QImage image = h_->dlg->grab().toImage();
    const QRect note = h_->Find<QLabel>("note")->geometry();
    const qreal scale = image.devicePixelRatio();
    int redInNote = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() < 200 || c.green() > 90 || c.blue() > 90) continue;
        const QPoint at(static_cast<int>(x / scale), static_cast<int>(y / scale));
        QVERIFY2(note.contains(at), qPrintable(QStringLiteral("red at %1,%2").arg(at.x()).arg(at.y())));
        ++redInNote;
      }
    }
    QVERIFY(redInNote > 50);
  }

  void japaneseFontIsChosen() {
    h_->Open();
    const QFont font = h_->dlg->font();
    QCOMPARE(font.pointSize(), 9);
    QVERIFY(!font.bold());
    QVERIFY(!font.italic());
    // Every character of the layout's texts has a glyph in that font.
    const QFontMetrics metrics(font);
    for (const DesignedControl& control : kDesignedControls) {
      for (const QChar c : QString::fromUtf16(control.text)) {
        QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
      }
    }
  }

  // The extension rule, for Browse, a drop and Open with alike: MP3 and WAV
  // by the texts in the extension, the other sound files that the
  // conversion decodes by their whole extension.
  void inputExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("way");
    const struct {
      const char* name;
      bool accepted;
    } cases[] = {
        {"song.WAV", true},       {"song.Mp3", true},        {"song.wave", true},
        {"song.mp3x", true},      {"ソング.mp3", true},      {"song.flac", true},
        {"SONG.M4A", true},       {"song.mp4", true},        {"song.aac", true},
        {"song.ogg", true},       {"song.oga", true},        {"song.Opus", true},
        {"song.aif", true},       {"song.aiff", true},       {"song.wv", true},
        {"song.mp3.txt", false},  {"song.mp", false},        {"song", false},
        {"album.mp3/song", false}, {"song.flac.part", false}, {"song.mid", false},
    };
    for (const auto& c : cases) {
      for (const char* way : {"browse", "drop", "open with"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(way, QString::fromUtf8(c.name))))
            << QString::fromUtf8(c.name) << c.accepted << QString::fromUtf8(way);
      }
    }
  }

  void inputExtension() {
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QFETCH(QString, way);
    h_->Open();
    const QString path = QStringLiteral("/music/") + name;
    if (way == u"drop") {
      Drop({QUrl::fromLocalFile(path)});
    } else if (way == u"open with") {
      h_->dlg->OpenFile(path.toStdString());
    } else {
      QDir::setCurrent(QDir::tempPath());
      Browse(path);
    }
    if (accepted) {
      QCOMPARE(h_->PathEdit()->text(), path);
      QVERIFY(h_->boxes.shown.empty());
    } else {
      QVERIFY(h_->PathEdit()->text().isEmpty());
      QCOMPARE(h_->boxes.shown.size(), 1u);
      const os::MessageBoxRequest& box = h_->boxes.shown[0];
      QCOMPARE(Q(box.text), QStringLiteral("ファイルを選択できません"));
      // Why, under the text: the file is not there (else: no MP3 or WAV).
      QCOMPARE(QString::fromStdString(box.detail.ToText()), path + ": No such file or directory");
      QCOMPARE(Q(box.caption), QStringLiteral("ERROR"));
      QCOMPARE(box.buttons, os::MessageButtons::Ok);
      QCOMPARE(box.icon, os::MessageIcon::None);
      QVERIFY(box.owner != nullptr);
      QCOMPARE(box.owner->widget, h_->dlg.get());
    }
  }

  void refusedFileKeepsThePathAndConvert() {
    h_->Open();
    ChooseModel(QStringLiteral("KM520S"));
    Drop({QUrl::fromLocalFile("/music/first.wav")});
    QVERIFY(h_->ConvertButton()->isEnabled());
    Drop({QUrl::fromLocalFile("/music/notes.txt")});
    QCOMPARE(h_->PathEdit()->text(), QStringLiteral("/music/first.wav"));
    QVERIFY(h_->ConvertButton()->isEnabled());
    QCOMPARE(h_->boxes.Texts(), std::vector<std::u16string>{u"ファイルを選択できません"});
  }

  void dropTakesTheFirstFileOnly() {
    h_->Open();
    Drop({QUrl::fromLocalFile("/music/a.mp3"), QUrl::fromLocalFile("/music/b.wav"),
          QUrl::fromLocalFile("/music/c.txt")});
    QCOMPARE(h_->PathEdit()->text(), QStringLiteral("/music/a.mp3"));
    QVERIFY(h_->boxes.shown.empty());
    // When the first is refused, the others are not tried.
    Drop({QUrl::fromLocalFile("/music/a.txt"), QUrl::fromLocalFile("/music/b.wav"),
          QUrl::fromLocalFile("/music/c.mp3")});
    QCOMPARE(h_->PathEdit()->text(), QStringLiteral("/music/a.mp3"));
    QCOMPARE(h_->boxes.shown.size(), 1u);
  }

  void dropWithoutFileChangesNothing() {
    h_->Open();
    Drop({QUrl("https://example.invalid/song.mp3")});
    QVERIFY(h_->PathEdit()->text().isEmpty());
    QVERIFY(h_->boxes.shown.empty());
  }

  // Paths on Linux may be far longer than 259 units: a dropped one is taken
  // whole, and judged by its own extension, so that it names the file that
  // was dropped.
  void dropKeepsLongPathsWhole_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    const QString longTail(300, u'x');
    QTest::newRow("extension longer than the rest") << "/music/song.wav" + longTail << true;
    QTest::newRow("extension past unit 259") << "/music/" + longTail + ".mp3" << true;
    QTest::newRow("other extension past unit 259") << "/music/" + longTail + ".mp3.txt" << false;
    QTest::newRow("folders of 4000 units")
        << "/" + (QString(200, u'f') + "/").repeated(20) + "song.wav" << true;
  }

  void dropKeepsLongPathsWhole() {
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    h_->Open();
    Drop({QUrl::fromLocalFile(path)});
    QCOMPARE(h_->PathEdit()->text(), accepted ? path : QString());
    QCOMPARE(h_->boxes.shown.size(), accepted ? 0u : 1u);
  }

  // A dropped file's path is the bytes its URL carries, whatever they are:
  // the path edit holds them so that the conversion opens that very file.
  void dropKeepsTheBytesOfTheName_data() {
    QTest::addColumn<QByteArray>("url");   // as a file manager puts it in text/uri-list
    QTest::addColumn<QByteArray>("path");  // the path as bytes
    QTest::newRow("Latin-1 name, not UTF-8")
        << QByteArray("file:///music/%E9t%E9.wav") << QByteArray("/music/\xE9t\xE9.wav");
    QTest::newRow("folder of bytes that are no UTF-8")
        << QByteArray("file:///%FF%FE/%80.mp3") << QByteArray("/\xFF\xFE/\x80.mp3");
    QTest::newRow("UTF-8 name") << QByteArray("file:///music/%E6%9B%B2.mp3")
                                << QByteArray("/music/\xE6\x9B\xB2.mp3");
    QTest::newRow("characters that URLs escape")
        << QByteArray("file:///music/100%25%20%23%3F.wav") << QByteArray("/music/100% #?.wav");
  }

  void dropKeepsTheBytesOfTheName() {
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, path);
    h_->Open();
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), url + "\r\n");
    h_->Drop(mime);
    QCOMPARE(os::Utf16ToPath(h_->PathEdit()->text().toStdU16String()), path.toStdString());
    QVERIFY(h_->boxes.shown.empty());
  }

  // A screen reader names the path edit and the two combos by the static
  // text above each, which labels it.
  void boxesAreNamedByTheirLabels() {
    h_->Open();
    const struct {
      QWidget* box;
      const char16_t* label;
    } boxes[] = {
        {h_->PathEdit(), u"▼変換する音楽ファイルを選択してください。"},
        {h_->ModelCombo(), u"▼使用する機種を選択してください。"},
        {h_->DriveCombo(), u"▼SDカードのドライブを選択してください。"},
    };
    for (const auto& box : boxes) {
      const QString label = QString::fromUtf16(box.label);
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box.box);
      QVERIFY(face != nullptr);
      QCOMPARE(face->text(QAccessible::Name), label);
      const auto labelledBy = face->relations(QAccessible::Label);
      QCOMPARE(labelledBy.size(), 1);
      QCOMPARE(labelledBy[0].first->text(QAccessible::Name), label);
    }
  }

  void browseAsksAsExpected() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    h_->Open();
    bool timerRanWhilePicking = true;
    h_->pickers.whilePicking = [&] { timerRanWhilePicking = h_->DrivePoll()->isActive(); };
    Browse(QString());
    h_->pickers.answers.clear();  // the empty answer above was for nothing
    QCOMPARE(h_->pickers.picks.size(), 1u);
    const ScriptedFilePickers::Pick& pick = h_->pickers.picks[0];
    QCOMPARE(pick.owner, h_->dlg.get());
    QCOMPARE(pick.request.title, QStringLiteral("変換する音楽ファイルを選択してください"));
    QCOMPARE(pick.request.startFolder, QDir::currentPath());
    QCOMPARE(pick.request.filters.size(), 4);
    QCOMPARE(pick.request.filters[0].description, QStringLiteral("Audio Files(*.mp3;*.wav)"));
    QCOMPARE(pick.request.filters[0].patterns, (QList<QString>{"*.mp3", "*.wav"}));
    QCOMPARE(pick.request.filters[1].description, QStringLiteral("MP3 Files(*.mp3)"));
    QCOMPARE(pick.request.filters[1].patterns, QList<QString>{"*.mp3"});
    QCOMPARE(pick.request.filters[2].description, QStringLiteral("Audio WAV Files(*.wav)"));
    QCOMPARE(pick.request.filters[2].patterns, QList<QString>{"*.wav"});
    // After the three, the other sound files that the conversion decodes.
    QCOMPARE(pick.request.filters[3].description, QStringLiteral("その他の音声ファイル"));
    QCOMPARE(pick.request.filters[3].patterns,
             (QList<QString>{"*.flac", "*.m4a", "*.mp4", "*.aac", "*.ogg", "*.oga", "*.opus",
                             "*.aif", "*.aiff", "*.wv"}));
    QVERIFY(!timerRanWhilePicking);
    QVERIFY(h_->DrivePoll()->isActive());
    QCOMPARE(h_->DrivePoll()->interval(), 1000);
  }

  void browseOpensWhereTheLastChoiceWasMade() {
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(first.isValid() && second.isValid());
    QVERIFY(QDir::setCurrent(first.path()));
    h_->Open();
    const QString chosen = second.filePath("song.mp3");
    Browse(chosen);
    QCOMPARE(h_->PathEdit()->text(), chosen);
    // Remembered, not made the current folder: that would keep a card busy.
    QCOMPARE(QDir::currentPath(), QDir(first.path()).canonicalPath());
    Browse(QString());
    QCOMPARE(h_->pickers.picks.size(), 2u);
    QCOMPARE(h_->pickers.picks[0].request.startFolder, QDir(first.path()).canonicalPath());
    QCOMPARE(h_->pickers.picks[1].request.startFolder, second.path());
  }

  void cancelledBrowseChangesNothing() {
    h_->Open();
    Drop({QUrl::fromLocalFile("/music/kept.wav")});
    const QString folder = QDir::currentPath();
    QTest::mouseClick(h_->BrowseButton(), Qt::LeftButton);
    QCOMPARE(h_->pickers.picks.size(), 1u);
    QCOMPARE(h_->PathEdit()->text(), QStringLiteral("/music/kept.wav"));
    QCOMPARE(QDir::currentPath(), folder);
    QVERIFY(h_->DrivePoll()->isActive());
    QVERIFY(h_->boxes.shown.empty());
  }

  // The enabling rules, as sequences of what a user does.  Steps:
  // "model:NAME" or "model#INDEX" chooses a model, "type:TEXT" types into the
  // path edit, "clear" empties it, "drop:PATH" drops a file, "opening"
  // clicks the opening button.
  void enablingRules_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("openingEnabled");
    QTest::addColumn<bool>("userSoundChecked");
    QTest::addColumn<bool>("convertEnabled");
    QTest::newRow("path alone") << QStringList{"type:/music/a.wav"} << false << true << false;
    QTest::newRow("model allowing opening, no path")
        << QStringList{"model:KM520S"} << true << true << false;
    QTest::newRow("32 kHz model, no path") << QStringList{"model:KIRU413P"} << false << true << false;
    QTest::newRow("typed path then model")
        << QStringList{"type:/music/a.ogg", "model:KM520S"} << true << true << true;
    QTest::newRow("model then typed path")
        << QStringList{"model:KIRU513N", "type:x"} << false << true << true;
    QTest::newRow("a path of blanks counts")
        << QStringList{"model:KM520S", "type: "} << true << true << true;
    QTest::newRow("emptying the path disables Convert")
        << QStringList{"model:KM520S", "type:/music/a.wav", "clear"} << true << true << false;
    QTest::newRow("dropped path then model")
        << QStringList{"drop:/music/a.mp3", "model:その他製品"} << true << true << true;
    QTest::newRow("blank model item disables Convert")
        << QStringList{"type:/music/a.wav", "model:KM520S", "model#2"} << true << true << false;
    QTest::newRow("32 kHz model moves the check to user sound")
        << QStringList{"model:KM520S", "opening", "model:KIRU413P"} << false << true << false;
    QTest::newRow("then another model enables opening, unchecked")
        << QStringList{"model:KM520S", "opening", "model:KIRU513P", "model:KM520S"} << true
        << true << false;
    QTest::newRow("opening stays checked between models allowing it")
        << QStringList{"model:KM520S", "opening", "model:その他製品"} << true << false << false;
    QTest::newRow("a 32 kHz name in other letter case allows opening")
        << QStringList{"model:kiru413p"} << true << true << false;
  }

  void enablingRules() {
    QFETCH(QStringList, steps);
    QFETCH(bool, openingEnabled);
    QFETCH(bool, userSoundChecked);
    QFETCH(bool, convertEnabled);
    h_->Open();
    for (const QString& step : steps) {
      if (step.startsWith("model:")) {
        ChooseModel(step.mid(6));
      } else if (step.startsWith("model#")) {
        ChooseModel(step.mid(6).toInt());
      } else if (step.startsWith("type:")) {
        TypePath(step.mid(5));
      } else if (step == "clear") {
        ClearPath();
      } else if (step.startsWith("drop:")) {
        Drop({QUrl::fromLocalFile(step.mid(5))});
      } else if (step == "opening") {
        QTest::mouseClick(h_->OpeningRadio(), Qt::LeftButton);
        QVERIFY(h_->OpeningRadio()->isChecked());
      } else {
        QFAIL(qPrintable("unknown step " + step));
      }
    }
    QCOMPARE(h_->OpeningRadio()->isEnabled(), openingEnabled);
    QCOMPARE(h_->UserSoundRadio()->isChecked(), userSoundChecked);
    QCOMPARE(h_->OpeningRadio()->isChecked(), !userSoundChecked);
    QCOMPARE(h_->ConvertButton()->isEnabled(), convertEnabled);
    QVERIFY(h_->boxes.shown.empty());
  }

  void programmaticSelectionIsNotAChoice() {
    h_->Open();
    TypePath(QStringLiteral("/music/a.wav"));
    h_->ModelCombo()->setCurrentIndex(0);
    TypePath(QStringLiteral("x"));
    QVERIFY(!h_->ConvertButton()->isEnabled());
    QVERIFY(!h_->OpeningRadio()->isEnabled());
  }

  // Every way of closing the dialog.
  void closing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
    QTest::newRow("close button") << "close-button" << int(QDialog::Rejected);
    QTest::newRow("close box") << "close-box" << int(QDialog::Rejected);
    QTest::newRow("Enter in the path edit") << "enter-edit" << int(QDialog::Accepted);
    QTest::newRow("keypad Enter in the path edit") << "keypad-enter-edit" << int(QDialog::Accepted);
    QTest::newRow("Enter on the model combo") << "enter-combo" << int(QDialog::Accepted);
    QTest::newRow("Enter on a radio button") << "enter-radio" << int(QDialog::Accepted);
  }

  void closing() {
    QFETCH(QString, how);
    QFETCH(int, result);
    h_->productList.succeeds = true;
    h_->Open();
    QSignalSpy finished(h_->dlg.get(), &QDialog::finished);
    if (how == "escape") {
      QTest::keyClick(h_->PathEdit(), Qt::Key_Escape);
    } else if (how == "close-button") {
      QTest::mouseClick(h_->CloseButton(), Qt::LeftButton);
    } else if (how == "close-box") {
      QVERIFY(h_->dlg->close());
    } else if (how == "enter-edit") {
      QTest::keyClick(h_->PathEdit(), Qt::Key_Return);
    } else if (how == "keypad-enter-edit") {
      QTest::keyClick(h_->PathEdit(), Qt::Key_Enter, Qt::KeypadModifier);
    } else if (how == "enter-combo") {
      h_->ModelCombo()->setFocus();
      QTest::keyClick(h_->ModelCombo(), Qt::Key_Return);
    } else if (how == "enter-radio") {
      QTest::mouseClick(h_->UserSoundRadio(), Qt::LeftButton);
      QCOMPARE(QApplication::focusWidget(), h_->UserSoundRadio());
      QTest::keyClick(h_->UserSoundRadio(), Qt::Key_Return);
    }
    QCOMPARE(finished.size(), 1);
    QCOMPARE(h_->dlg->result(), result);
    QVERIFY(!h_->dlg->isVisible());
    QCOMPARE(h_->ModelCombo()->count(), 2);
  }

  void enterOnAPushButtonPressesIt() {
    h_->Open();
    h_->BrowseButton()->setFocus();
    QTest::keyClick(h_->BrowseButton(), Qt::Key_Return);
    QCOMPARE(h_->pickers.picks.size(), 1u);
    QVERIFY(h_->dlg->isVisible());
    h_->CloseButton()->setFocus();
    QTest::keyClick(h_->CloseButton(), Qt::Key_Return);
    QVERIFY(!h_->dlg->isVisible());
    QCOMPARE(h_->dlg->result(), int(QDialog::Rejected));
  }
};

QTEST_MAIN(MainDialogTest)
#include "main_dialog_test.moc"
