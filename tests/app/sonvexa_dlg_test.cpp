// The main dialog as a user meets it, offscreen: its initial state, its
// layout, the input file (Browse, drop, typing), the model choice with the
// enabling rules, and closing.
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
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
#include <memory>

#include "app/dialog_font.h"
#include "app/dialog_template.h"
#include "app/dialog_units.h"
#include "app/sonvexa_dlg.h"
#include "selection/app_state.h"
#include "support/dialog_harness.h"
#include "support/scripted_file_pickers.h"
#include "support/scripted_message_boxes.h"
#include "support/scripted_product_list.h"

namespace {

// Converts a UTF-16 view to a QString by pointer and length, so the view needs no terminating
// null; an empty view gives an empty QString.
QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

class SonvexaDlgTest : public QObject {
  Q_OBJECT

 private:
  // Records each message box the dialog asks for; tests read shown for the count, text, caption,
  // buttons, icon and owner, or Texts for the texts alone.
  std::unique_ptr<ScriptedMessageBoxes> boxes_;
  // Browse pushes onto answers before clicking; picks records each request with its owner, title,
  // start folder and filters. A click with no queued answer, as in cancelledBrowseChangesNothing,
  // leaves the path as it was.
  std::unique_ptr<ScriptedFilePickers> pickers_;
  std::unique_ptr<CSonvexaDlg> dlg_;
  // Serves body as the downloaded list when succeeds is set; otherwise the download fails and the
  // dialog keeps its built-in list. downloads counts the attempts.
  std::unique_ptr<ScriptedProductList> productList_;
  // Several slots change the process's current folder; cleanup restores it, so the next slot's
  // start-folder checks begin from the same place.
  QString savedCurrentDir_;

  // Builds, initialises and shows a fresh dialog.
  void OpenDialog() {
    // Each call replaces dlg_, which destroys any dialog an earlier call made.
    dlg_ = std::make_unique<CSonvexaDlg>();
    // OnInitDialog runs before show, so the controls, the model list and the poll timer exist when
    // the window first appears.
    dlg_->OnInitDialog();
    dlg_->show();
    // Waiting for exposure gives the widgets their final geometry before the slot grabs pixels or
    // drops at a point.
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    // Activating the window lets focusWidget report the path edit, and lets key clicks move focus
    // inside the dialog.
    QApplication::setActiveWindow(dlg_.get());
  }

  // Looks a control up by its id through GetDlgItem; qobject_cast gives null when the id belongs
  // to a widget of another kind.
  QLineEdit* PathEdit() { return qobject_cast<QLineEdit*>(dlg_->GetDlgItem(kPathEditId)); }
  QWidget* Convert() { return dlg_->GetDlgItem(kConvertButtonId); }
  QRadioButton* Radio(int id) { return qobject_cast<QRadioButton*>(dlg_->GetDlgItem(id)); }
  QPushButton* Button(int id) { return qobject_cast<QPushButton*>(dlg_->GetDlgItem(id)); }

  // Chooses a model the way a user does: opens the list and clicks the item.
  void ChooseModel(int index) { DialogHarness::ChooseItem(dlg_->m_modelCombo, index); }

  // findText matches exactly and with case by default. So a name the list lacks, or the same name
  // in other letter case, is appended as a new item. With the failed download's four built-in
  // slots, it goes in at index 4.
  void ChooseModel(const QString& name) {
    int index = dlg_->m_modelCombo->findText(name);
    if (index < 0) {
      // A name the built-in list lacks: offer it as one more item.
      index = dlg_->m_modelCombo->count();
      dlg_->m_modelCombo->insertItem(index, name);
    }
    // Goes through the harness's click on the open list, unlike the setCurrentIndex call in
    // programmaticSelectionIsNotAChoice, which the dialog does not count as a choice.
    ChooseModel(index);
  }

  // keyClicks sends one key press per character, so the dialog sees each edit. "type: " sends a
  // single space.
  void TypePath(const QString& text) { QTest::keyClicks(PathEdit(), text); }

  // Empties the edit with keys, select-all then Backspace, so the change arrives as user editing
  // rather than through setText.
  void ClearPath() {
    PathEdit()->setFocus();
    QTest::keyClick(PathEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(PathEdit(), Qt::Key_Backspace);
  }

  // Drops files onto the dialog at the path edit, through the window as the
  // platform delivers a drop.
  void Drop(const QList<QUrl>& urls) {
    // The mime data outlives both events because it is on this frame's stack.
    QMimeData mime;
    mime.setUrls(urls);
    // Both events go to the window rather than the edit, so Qt routes them to whatever widget lies
    // under the point, as a platform drop would.
    QWindow* window = dlg_->windowHandle();
    // The edit is a direct child of the top-level dialog, so its geometry is already in window
    // coordinates.
    const QPoint at = PathEdit()->geometry().center();
    // The enter event is sent before the drop, the order a real drag delivers them in.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
  }

  // The answer is queued first because the click runs the dialog's Browse handler, which asks the
  // picker during the click.
  void Browse(const QString& answer) {
    pickers_->answers.push_back(answer);
    QTest::mouseClick(Button(kBrowseButtonId), Qt::LeftButton);
  }

 private slots:
  // Runs before every slot. These globals outlive any one dialog, so each slot starts with them
  // empty.
  void init() {
    g_inputPath.clear();
    g_modelName.clear();
    g_productListLoaded = 0;
    productList_ = std::make_unique<ScriptedProductList>();
    // Two names, each ended by CRLF. downloadedListIsOffered expects exactly two items, so the
    // final line break adds no empty one.
    productList_->body = u"KIRU413P\r\nKM520S\r\n";
    savedCurrentDir_ = QDir::currentPath();
    boxes_ = std::make_unique<ScriptedMessageBoxes>();
    pickers_ = std::make_unique<ScriptedFilePickers>();
  }

  // Runs after every slot, failed ones included.
  void cleanup() {
    dlg_.reset();
    productList_.reset();
    pickers_.reset();
    boxes_.reset();
    QDir::setCurrent(savedCurrentDir_);
    // No window of the dialog's may outlive it.
    for (QWidget* widget : QApplication::topLevelWidgets()) QVERIFY(!widget->isVisible());
  }

  // With the default scripted download failing, the dialog opens on its built-in list with nothing
  // chosen.
  void initialState() {
    OpenDialog();
    QCOMPARE(dlg_->windowTitle(), QStringLiteral("サウンドデータ変換ツール (ソノリカソフト)"));
    // One download is attempted during OnInitDialog; g_productListLoaded stays 0 because it
    // failed.
    QCOMPARE(productList_->downloads, 1);
    QCOMPARE(g_productListLoaded, 0);
    QVERIFY(PathEdit()->text().isEmpty());
    QVERIFY(!Convert()->isEnabled());
    QVERIFY(Radio(kUserSoundRadioId)->isChecked());
    QVERIFY(!Radio(kOpeningRadioId)->isChecked());
    // The opening radio stays disabled until a model that allows it is chosen.
    QVERIFY(!Radio(kOpeningRadioId)->isEnabled());
    QVERIFY(Radio(kUserSoundRadioId)->isEnabled());
    // The failed download leaves the built-in list, four slots, nothing
    // chosen, and the dialog above other windows.
    const QStringList models = {QStringLiteral("KM520S"), QStringLiteral("その他製品"), "", ""};
    // The two blank slots are real items; enablingRules picks index 2 to choose a blank one.
    QCOMPARE(dlg_->m_modelCombo->count(), models.size());
    for (int i = 0; i < models.size(); ++i) QCOMPARE(dlg_->m_modelCombo->itemText(i), models[i]);
    QCOMPARE(dlg_->m_modelCombo->currentIndex(), -1);
    // Stays-on-top is set only after a failed download; downloadedListIsOffered and
    // emptyDownloadedListOffersNothing check that it is clear after a successful one.
    QVERIFY(dlg_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(dlg_->m_driveCombo->currentIndex(), -1);
    QVERIFY(g_modelName.empty());
    QVERIFY(g_inputPath.empty());
    // The focus starts in the path edit; the drive poll runs.
    QCOMPARE(QApplication::focusWidget(), PathEdit());
    QVERIFY(dlg_->m_pollTimer.isActive());
    QCOMPARE(dlg_->m_pollTimer.interval(), 1000);
    QVERIFY(boxes_->shown.empty());
    QVERIFY(pickers_->picks.empty());
  }

  // A successful download replaces the built-in items with the body's lines, in order, and keeps
  // the parsed names in m_productList until the dialog closes.
  void downloadedListIsOffered() {
    productList_->succeeds = true;
    OpenDialog();
    QCOMPARE(g_productListLoaded, 1);
    QCOMPARE(dlg_->m_modelCombo->count(), 2);
    QCOMPARE(dlg_->m_modelCombo->itemText(0), QStringLiteral("KIRU413P"));
    QCOMPARE(dlg_->m_modelCombo->itemText(1), QStringLiteral("KM520S"));
    QCOMPARE(dlg_->m_modelCombo->currentIndex(), -1);
    QCOMPARE(dlg_->m_productList.size(), 2u);
    QVERIFY(!dlg_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The downloaded names are chosen like any other.
    ChooseModel(0);
    QCOMPARE(g_modelName, u"KIRU413P");
    // The first downloaded name does not enable the opening radio.
    QVERIFY(!Radio(kOpeningRadioId)->isEnabled());
  }

  // An empty body still counts as a loaded list: zero items, and no stays-on-top.
  void emptyDownloadedListOffersNothing() {
    productList_->succeeds = true;
    productList_->body = u"";
    OpenDialog();
    QCOMPARE(g_productListLoaded, 1);
    QCOMPARE(dlg_->m_modelCombo->count(), 0);
    QVERIFY(!dlg_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  }

  // Equal minimum and maximum sizes fix the window's size. The icon must render at both 16 and 256
  // pixels.
  void windowTraits() {
    OpenDialog();
    const Qt::WindowFlags flags = dlg_->windowFlags();
    QVERIFY(flags.testFlag(Qt::Window));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(dlg_->minimumSize(), dlg_->maximumSize());
    QVERIFY(dlg_->acceptDrops());
    QVERIFY(!dlg_->windowIcon().isNull());
    QVERIFY(!dlg_->windowIcon().pixmap(16, 16).isNull());
    QVERIFY(!dlg_->windowIcon().pixmap(256, 256).isNull());
    // No OK button and no default push button.
    for (QPushButton* button : dlg_->findChildren<QPushButton*>()) QVERIFY(!button->isDefault());
    // Three push buttons in all: Browse, Convert and Close.
    QCOMPARE(dlg_->findChildren<QPushButton*>().size(), 3);
  }

  void layoutFollowsTheTemplate() {
    OpenDialog();
    // The base units come from the dialog's own font, so the expected pixel sizes follow whichever
    // font the dialog chose.
    const DialogBaseUnits units = MeasureDialogBaseUnits(dlg_->font());
    QCOMPARE(dlg_->size(), DialogUnitsToPixels(kMainDialogTemplate.rect, units).size());
    // Every control of the template, in creation order, at its place.
    const QList<QWidget*> children = dlg_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Direct children are compared with template controls index by index, so an extra or reordered
    // child fails here.
    QCOMPARE(children.size(), static_cast<qsizetype>(kMainDialogTemplate.controls.size()));
    for (std::size_t i = 0; i < kMainDialogTemplate.controls.size(); ++i) {
      const ControlTemplate& control = kMainDialogTemplate.controls[i];
      QWidget* widget = children[static_cast<qsizetype>(i)];
      // Controls with kNoId cannot be reached by id; only their position, size and text are
      // checked.
      if (control.id != kNoId) QCOMPARE(widget, dlg_->GetDlgItem(control.id));
      const QRect expected = DialogUnitsToPixels(control.rect, units);
      QCOMPARE(widget->pos(), expected.topLeft());
      QCOMPARE(widget->width(), expected.width());
      // A combo's height is not compared; its position and width are.
      if (control.kind != ControlKind::ComboBox) QCOMPARE(widget->height(), expected.height());
      const QString text = Q(control.text);
      if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->text(), text);
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) QCOMPARE(button->text(), text);
    }
    // Every text fits on one line of its control.
    for (QLabel* label : dlg_->findChildren<QLabel*>()) {
      // Each label's whole text must fit its width on a single line.
      QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
               qPrintable(label->text()));
    }
  }

  // The cycle must run from the path edit through every control and back.
  void tabOrderIsTheCreationOrder() {
    OpenDialog();
    const QList<int> expected = {kPathEditId,      kBrowseButtonId, kModelComboId,
                                 kConvertButtonId, kCloseButtonId,  kDriveComboId};
    // Convert is disabled at start; enable it to see its place in the order.
    Convert()->setEnabled(true);
    PathEdit()->setFocus();
    // Focus starts on expected[0]. i runs from 1 to 6, and i % 6 makes the sixth Tab expect the
    // path edit again, closing the cycle.
    for (int i = 1; i <= expected.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), dlg_->GetDlgItem(expected[i % expected.size()]));
    }
  }

  void onlyTheNoteIsRed() {
    OpenDialog();
    const QImage image = dlg_->grab().toImage();
    const QRect note = dlg_->GetDlgItem(kNoteId)->geometry();
    const qreal scale = image.devicePixelRatio();
    int redInNote = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // A pixel counts as red when red is at least 200 and green and blue at most 90: (220, 40,
        // 40) counts, (255, 128, 128) does not.
        if (c.red() < 200 || c.green() > 90 || c.blue() > 90) continue;
        // Grab pixels are physical, so they are divided by the device pixel ratio; at ratio 2,
        // pixel (300, 80) maps to (150, 40) in the dialog.
        const QPoint at(static_cast<int>(x / scale), static_cast<int>(y / scale));
        QVERIFY2(note.contains(at), qPrintable(QStringLiteral("red at %1,%2").arg(at.x()).arg(at.y())));
        ++redInNote;
      }
    }
    // More than 50 red pixels means the note's text is drawn red, not just a stray few pixels.
    QVERIFY(redInNote > 50);
  }

  void japaneseFontIsChosen() {
    OpenDialog();
    const QFont font = dlg_->font();
    QCOMPARE(font.pointSize(), 9);
    QVERIFY(!font.bold());
    QVERIFY(!font.italic());
    // Every character of the template's texts has a glyph in that font.
    const QFontMetrics metrics(font);
    for (const ControlTemplate& control : kMainDialogTemplate.controls) {
      // inFont checks that each character has a glyph in the font itself.
      for (const QChar c : Q(control.text)) QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
    }
  }

  // The extension rule, for Browse and for a drop alike.
  void inputExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("byDrop");
    const struct {
      const char* name;
      bool accepted;
    } cases[] = {
        {"song.WAV", true},      {"song.Mp3", true},      {"song.wave", true},
        {"song.mp3x", true},     {"ソング.mp3", true},     {"song.mp3.txt", false},
        {"song.mp", false},      {"song", false},         {"album.mp3/song", false},
    };
    // Each case becomes two rows, one through Browse and one through a drop, so both routes share
    // one rule.
    for (const auto& c : cases) {
      QTest::newRow(qPrintable(QStringLiteral("browse %1").arg(QString::fromUtf8(c.name))))
          << QString::fromUtf8(c.name) << c.accepted << false;
      QTest::newRow(qPrintable(QStringLiteral("drop %1").arg(QString::fromUtf8(c.name))))
          << QString::fromUtf8(c.name) << c.accepted << true;
    }
  }

  // The /music paths need not exist; the expected results depend only on the name.
  void inputExtension() {
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QFETCH(bool, byDrop);
    OpenDialog();
    const QString path = QStringLiteral("/music/") + name;
    if (byDrop) {
      Drop({QUrl::fromLocalFile(path)});
    } else {
      // Gives the Browse click an existing start folder; cleanup restores the old one.
      QDir::setCurrent(QDir::tempPath());
      Browse(path);
    }
    if (accepted) {
      QCOMPARE(PathEdit()->text(), path);
      QCOMPARE(g_inputPath, path.toStdU16String());
      QVERIFY(boxes_->shown.empty());
    } else {
      QVERIFY(PathEdit()->text().isEmpty());
      QVERIFY(g_inputPath.empty());
      // A refused file shows exactly one box, with an Ok button and no icon, owned by the dialog.
      QCOMPARE(boxes_->shown.size(), 1u);
      const os::MessageBoxRequest& box = boxes_->shown[0];
      QCOMPARE(Q(box.text), QStringLiteral("ファイルを選択できません"));
      QCOMPARE(Q(box.caption), QStringLiteral("ERROR"));
      QCOMPARE(box.buttons, os::MessageButtons::Ok);
      QCOMPARE(box.icon, os::MessageIcon::None);
      QVERIFY(box.owner != nullptr);
      QCOMPARE(box.owner->widget, dlg_.get());
    }
  }

  // A refused drop leaves the earlier accepted path, the global and Convert's state as they were.
  void refusedFileKeepsThePathAndConvert() {
    OpenDialog();
    ChooseModel(QStringLiteral("KM520S"));
    Drop({QUrl::fromLocalFile("/music/first.wav")});
    QVERIFY(Convert()->isEnabled());
    Drop({QUrl::fromLocalFile("/music/notes.txt")});
    QCOMPARE(PathEdit()->text(), QStringLiteral("/music/first.wav"));
    QCOMPARE(g_inputPath, u"/music/first.wav");
    QVERIFY(Convert()->isEnabled());
    QCOMPARE(boxes_->Texts(), std::vector<std::u16string>{u"ファイルを選択できません"});
  }

  // Only the first URL is tried. An accepted first file wins over a .txt later in the list.
  void dropTakesTheFirstFileOnly() {
    OpenDialog();
    Drop({QUrl::fromLocalFile("/music/a.mp3"), QUrl::fromLocalFile("/music/b.wav"),
          QUrl::fromLocalFile("/music/c.txt")});
    QCOMPARE(PathEdit()->text(), QStringLiteral("/music/a.mp3"));
    QVERIFY(boxes_->shown.empty());
    // When the first is refused, the others are not tried.
    Drop({QUrl::fromLocalFile("/music/a.txt"), QUrl::fromLocalFile("/music/b.wav"),
          QUrl::fromLocalFile("/music/c.mp3")});
    QCOMPARE(PathEdit()->text(), QStringLiteral("/music/a.mp3"));
    QCOMPARE(boxes_->shown.size(), 1u);
  }

  // A URL that is not a local file is ignored without a message box.
  void dropWithoutFileChangesNothing() {
    OpenDialog();
    Drop({QUrl("https://example.invalid/song.mp3")});
    QVERIFY(PathEdit()->text().isEmpty());
    QVERIFY(boxes_->shown.empty());
  }

  // Drops keep at most 259 UTF-16 units of the path, and the extension rule then judges what is
  // left.
  void dropCutsLongPaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");  // empty: refused
    const QString longTail(300, u'x');
    // 15 + 300 = 315 units, cut to 259: song.wav plus 244 x's, whose extension still begins with
    // wav.
    QTest::newRow("cut inside the extension") << "/music/song.wav" + longTail
                                              << ("/music/song.wav" + longTail).left(259);
    // /music/ is 7 units, so the cut keeps 252 x's and loses .mp3; the cut path is refused.
    QTest::newRow("cut before the extension") << "/music/" + longTail + ".mp3" << QString();
    // 7 + 248 + 4 = 259 units, exactly the limit, so the path is kept unchanged.
    const QString exact = "/music/" + QString(259 - 7 - 4, u'y') + ".mp3";
    QTest::newRow("259 units kept whole") << exact << exact;
  }

  void dropCutsLongPaths() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    OpenDialog();
    Drop({QUrl::fromLocalFile(path)});
    QCOMPARE(PathEdit()->text(), expected);
    // One box exactly when the cut path is refused.
    QCOMPARE(boxes_->shown.size(), expected.isEmpty() ? 1u : 0u);
  }

  void browseAsksAsExpected() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    OpenDialog();
    // Starts true, so the final check also fails if whilePicking never ran.
    bool timerRanWhilePicking = true;
    // Runs while the picker is open and records whether the drive poll was running then.
    pickers_->whilePicking = [&] { timerRanWhilePicking = dlg_->m_pollTimer.isActive(); };
    Browse(QString());
    pickers_->answers.clear();  // the empty answer above was for nothing
    QCOMPARE(pickers_->picks.size(), 1u);
    const ScriptedFilePickers::Pick& pick = pickers_->picks[0];
    QCOMPARE(pick.owner, dlg_.get());
    QCOMPARE(pick.request.title, QStringLiteral("変換する音楽ファイルを選択してください"));
    // The first Browse starts in the process's current folder.
    QCOMPARE(pick.request.startFolder, QDir::currentPath());
    QCOMPARE(pick.request.filters.size(), 3);
    QCOMPARE(pick.request.filters[0].description, QStringLiteral("Audio Files(*.mp3;*.wav)"));
    QCOMPARE(pick.request.filters[0].patterns, (QList<QString>{"*.mp3", "*.wav"}));
    QCOMPARE(pick.request.filters[1].description, QStringLiteral("MP3 Files(*.mp3)"));
    QCOMPARE(pick.request.filters[1].patterns, QList<QString>{"*.mp3"});
    QCOMPARE(pick.request.filters[2].description, QStringLiteral("Audio WAV Files(*.wav)"));
    QCOMPARE(pick.request.filters[2].patterns, QList<QString>{"*.wav"});
    // The poll is stopped while the picker is open, and it runs again at 1000 ms afterwards.
    QVERIFY(!timerRanWhilePicking);
    QVERIFY(dlg_->m_pollTimer.isActive());
    QCOMPARE(dlg_->m_pollTimer.interval(), 1000);
  }

  // A later Browse starts in the folder of the last chosen file, while the current folder stays
  // where it was.
  void browseOpensWhereTheLastChoiceWasMade() {
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(first.isValid() && second.isValid());
    QVERIFY(QDir::setCurrent(first.path()));
    OpenDialog();
    const QString chosen = second.filePath("song.mp3");
    Browse(chosen);
    QCOMPARE(PathEdit()->text(), chosen);
    // Remembered, not made the current folder: that would keep a card busy.
    QCOMPARE(QDir::currentPath(), QDir(first.path()).canonicalPath());
    Browse(QString());
    QCOMPARE(pickers_->picks.size(), 2u);
    // The first start folder came from currentPath, so it is compared with the canonical form; the
    // second is the chosen file's folder exactly as given.
    QCOMPARE(pickers_->picks[0].request.startFolder, QDir(first.path()).canonicalPath());
    QCOMPARE(pickers_->picks[1].request.startFolder, second.path());
  }

  // With no answer queued, the click still opens the picker once, and nothing else changes.
  void cancelledBrowseChangesNothing() {
    OpenDialog();
    Drop({QUrl::fromLocalFile("/music/kept.wav")});
    const QString folder = QDir::currentPath();
    QTest::mouseClick(Button(kBrowseButtonId), Qt::LeftButton);
    QCOMPARE(pickers_->picks.size(), 1u);
    QCOMPARE(PathEdit()->text(), QStringLiteral("/music/kept.wav"));
    QCOMPARE(QDir::currentPath(), folder);
    QVERIFY(dlg_->m_pollTimer.isActive());
    QVERIFY(boxes_->shown.empty());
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
    // Once the opening radio is checked, a model that disallows it disables it and moves the check
    // to user sound.
    QTest::newRow("32 kHz model moves the check to user sound")
        << QStringList{"model:KM520S", "opening", "model:KIRU413P"} << false << true << false;
    // A later model that allows opening enables the radio again, but the check stays on user
    // sound.
    QTest::newRow("then another model enables opening, unchecked")
        << QStringList{"model:KM520S", "opening", "model:KIRU513P", "model:KM520S"} << true
        << true << false;
    QTest::newRow("opening stays checked between models allowing it")
        << QStringList{"model:KM520S", "opening", "model:その他製品"} << true << false << false;
    // The lowercased name is appended as its own item and allows opening, so the names that
    // disallow it are matched with their case.
    QTest::newRow("a 32 kHz name in other letter case allows opening")
        << QStringList{"model:kiru413p"} << true << true << false;
  }

  void enablingRules() {
    QFETCH(QStringList, steps);
    QFETCH(bool, openingEnabled);
    QFETCH(bool, userSoundChecked);
    QFETCH(bool, convertEnabled);
    OpenDialog();
    for (const QString& step : steps) {
      if (step.startsWith("model:")) {
        ChooseModel(step.mid(6));
        QCOMPARE(g_modelName, step.mid(6).toStdU16String());
      } else if (step.startsWith("model#")) {
        ChooseModel(step.mid(6).toInt());
        // For a blank item this expects g_modelName to become the blank text.
        QCOMPARE(g_modelName, dlg_->m_modelCombo->currentText().toStdU16String());
      } else if (step.startsWith("type:")) {
        TypePath(step.mid(5));
      } else if (step == "clear") {
        ClearPath();
      } else if (step.startsWith("drop:")) {
        Drop({QUrl::fromLocalFile(step.mid(5))});
      } else if (step == "opening") {
        QTest::mouseClick(Radio(kOpeningRadioId), Qt::LeftButton);
        QVERIFY(Radio(kOpeningRadioId)->isChecked());
      } else {
        QFAIL(qPrintable("unknown step " + step));
      }
      // After every step the global mirrors the edit's text, so typing, clearing and drops each
      // update it at once.
      QCOMPARE(g_inputPath, PathEdit()->text().toStdU16String());
    }
    QCOMPARE(Radio(kOpeningRadioId)->isEnabled(), openingEnabled);
    QCOMPARE(Radio(kUserSoundRadioId)->isChecked(), userSoundChecked);
    // Exactly one of the two radios is checked in every row.
    QCOMPARE(Radio(kOpeningRadioId)->isChecked(), !userSoundChecked);
    QCOMPARE(Convert()->isEnabled(), convertEnabled);
    QVERIFY(boxes_->shown.empty());
  }

  // setCurrentIndex alone sets neither the model global nor the enabling, even with a path typed.
  void programmaticSelectionIsNotAChoice() {
    OpenDialog();
    TypePath(QStringLiteral("/music/a.wav"));
    dlg_->m_modelCombo->setCurrentIndex(0);
    QVERIFY(g_modelName.empty());
    QVERIFY(!Convert()->isEnabled());
    QVERIFY(!Radio(kOpeningRadioId)->isEnabled());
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
    // A successful download fills m_productList, so the slot can see it emptied on close.
    productList_->succeeds = true;
    OpenDialog();
    QCOMPARE(dlg_->m_productList.size(), 2u);
    QSignalSpy finished(dlg_.get(), &QDialog::finished);
    if (how == "escape") {
      QTest::keyClick(PathEdit(), Qt::Key_Escape);
    } else if (how == "close-button") {
      QTest::mouseClick(Button(kCloseButtonId), Qt::LeftButton);
    } else if (how == "close-box") {
      QVERIFY(dlg_->close());
    } else if (how == "enter-edit") {
      QTest::keyClick(PathEdit(), Qt::Key_Return);
    } else if (how == "keypad-enter-edit") {
      QTest::keyClick(PathEdit(), Qt::Key_Enter, Qt::KeypadModifier);
    } else if (how == "enter-combo") {
      // Return goes to the combo while it has focus and its list is closed.
      dlg_->m_modelCombo->setFocus();
      QTest::keyClick(dlg_->m_modelCombo, Qt::Key_Return);
    } else if (how == "enter-radio") {
      // Clicking the radio gives it focus; the next line confirms this before Return is sent.
      QTest::mouseClick(Radio(kUserSoundRadioId), Qt::LeftButton);
      QCOMPARE(QApplication::focusWidget(), Radio(kUserSoundRadioId));
      QTest::keyClick(Radio(kUserSoundRadioId), Qt::Key_Return);
    }
    // Every route ends the dialog exactly once.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(dlg_->result(), result);
    QVERIFY(!dlg_->isVisible());
    // The product list is released; the combo keeps its items.
    QVERIFY(dlg_->m_productList.empty());
    // Only m_productList is emptied; the combo keeps the downloaded items.
    QCOMPARE(dlg_->m_modelCombo->count(), 2);
  }

  // On a focused push button, Enter presses it: Browse opens the picker and the dialog stays open,
  // while Close rejects.
  void enterOnAPushButtonPressesIt() {
    OpenDialog();
    Button(kBrowseButtonId)->setFocus();
    QTest::keyClick(Button(kBrowseButtonId), Qt::Key_Return);
    QCOMPARE(pickers_->picks.size(), 1u);
    QVERIFY(dlg_->isVisible());
    Button(kCloseButtonId)->setFocus();
    QTest::keyClick(Button(kCloseButtonId), Qt::Key_Return);
    QVERIFY(!dlg_->isVisible());
    QCOMPARE(dlg_->result(), int(QDialog::Rejected));
  }
};

QTEST_MAIN(SonvexaDlgTest)
#include "sonvexa_dlg_test.moc"
