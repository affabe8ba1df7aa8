// The main dialog for Qt tests: scripted message boxes and pickers, a fake
// volume tree in place of the machine's drives, and the dialog initialised
// and shown offscreen the way the program shows it.
//
//   DialogHarness h;
//   h.volumes.AddDisk(...); h.volumes.AddMount(...);  // before Open()
//   h.Open();
//   h.ChooseItem(h.dlg->m_driveCombo, 0);
//
// The conversions use the real sound libraries.  The product-list download fails unless the test scripts it otherwise, so the
// model combo holds the built-in list.  When the harness goes, so does the
// dialog, and no window may be left on screen (ExpectNoWindowLeft).
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <memory>

#include "app/dialog_template.h"
#include "app/sonvexa_dlg.h"
#include "convert/conversion_request.h"
#include "os/sound/media_reader_ffmpeg.h"
#include "os/sound/resampler_soxr.h"
#include "support/fake_volume_tree.h"
#include "support/scripted_file_pickers.h"
#include "support/scripted_message_boxes.h"
#include "support/scripted_product_list.h"

// Every test of a window ends with none left on screen: a box or picker
// that outlives its test would be a stray top-level window in the program.
inline void ExpectNoWindowLeft() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    QVERIFY2(!widget->isVisible(), qPrintable(QStringLiteral("%1 \"%2\" is still shown")
                                                  .arg(widget->metaObject()->className(),
                                                       widget->windowTitle())));
  }
}

class DialogHarness {
 public:
  DialogHarness() = default;
  ~DialogHarness() {
    dlg.reset();  // before the pickers and the volumes it uses
    ExpectNoWindowLeft();
  }
  DialogHarness(const DialogHarness&) = delete;
  DialogHarness& operator=(const DialogHarness&) = delete;

  void Open() {
    dlg = std::make_unique<CSonvexaDlg>(libraries);
    dlg->OnInitDialog();
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QApplication::setActiveWindow(dlg.get());
  }

  // Chooses an item the way a user does: opens the list and clicks it.
  static void ChooseItem(QComboBox* combo, int index) {
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    QTRY_VERIFY(view->isVisible());
    const QRect item = view->visualRect(combo->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(combo->currentIndex(), index);
  }

  // Chooses a model by name; a name the built-in list lacks is offered as one
  // more item first.
  void ChooseModel(const QString& name) {
    int index = dlg->m_modelCombo->findText(name);
    if (index < 0) {
      index = dlg->m_modelCombo->count();
      dlg->m_modelCombo->insertItem(index, name);
    }
    ChooseItem(dlg->m_modelCombo, index);
  }

  // Chooses the drive whose root text is `root`.
  void ChooseDrive(const std::u16string& root) {
    const int index = dlg->m_driveCombo->findText(QString::fromStdU16String(root));
    QVERIFY2(index >= 0, qPrintable(QString::fromStdU16String(root)));
    ChooseItem(dlg->m_driveCombo, index);
  }

  // Drops `mime` onto the dialog at the path edit, through the window as the
  // platform delivers a drop.
  void Drop(const QMimeData& mime) {
    QWindow* window = dlg->windowHandle();
    const QPoint at = dlg->GetDlgItem(kPathEditId)->geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
  }

  // Waits until the conversion that 変換する started has ended, its summary
  // box included.
  void WaitForConversion() { QTRY_VERIFY_WITH_TIMEOUT(!dlg->IsConverting(), 60000); }

  // The texts of the drive combo, top first.
  QStringList DriveTexts() const {
    QStringList texts;
    for (int i = 0; i < dlg->m_driveCombo->count(); ++i) texts << dlg->m_driveCombo->itemText(i);
    return texts;
  }

  FakeVolumeTree volumes;  // installed for the harness's lifetime
  ScriptedMessageBoxes boxes;
  ScriptedFilePickers pickers;
  ScriptedProductList productList;
  os::SoxrResamplerFactory resamplers;
  os::FfmpegMediaReaderFactory mediaReaders;
  const SoundLibraries libraries{.resamplers = resamplers, .mediaReaders = mediaReaders};
  std::unique_ptr<CSonvexaDlg> dlg;
};
