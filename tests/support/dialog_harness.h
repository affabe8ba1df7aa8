// The main dialog for Qt tests: scripted message boxes and pickers, a fake
// volume tree in place of the machine's drives, the real sound libraries, the model list loaded the
// way the program loads it (from a scripted product-list source), and the
// dialog shown offscreen the way the program shows it.
//
//   DialogHarness h;
//   h.volumes.AddDisk(...); h.volumes.AddMount(...);  // before Open()
//   h.Open();
//   h.ChooseItem(h.DriveCombo(), 0);
//
// The product-list download fails unless the test scripts it otherwise, so
// the model combo holds the built-in list.  The dialog's controls are found
// by their object names.  When the harness goes, so does the dialog; then a
// model list still loading is waited for (it may use what the test owns),
// and no window may be left on screen (ExpectNoWindowLeft).
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include "app/drive_combo.h"
#include "app/main_dialog.h"
#include "convert/request.h"
#include "os/sound/media_reader_ffmpeg.h"
#include "os/sound/resampler_soxr.h"
#include "os/sound/sound_server_pulse.h"
#include "productlist/model_list.h"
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
    modelListLoaded_.reset();
    dlg.reset();  // before the pickers and the volumes it uses
    QThreadPool::globalInstance()->waitForDone();
    ExpectNoWindowLeft();
  }
  DialogHarness(const DialogHarness&) = delete;
  DialogHarness& operator=(const DialogHarness&) = delete;

  // Shows the dialog and waits for its model list.
  void Open() {
    Show();
    WaitForModelList();
  }

  // Builds and shows the dialog, without waiting for the model list.
  void Show() {
    dlg = std::make_unique<MainDialog>(MainDialogServices{.pickers = pickers,
                                                          .boxes = boxes,
                                                          .volumes = volumes.Volumes(),
                                                          .libraries = libraries,
                                                          .soundServer = soundServer},
                                       loadModelList);
    // Connected after the dialog's own handler, so it hears of the end of
    // the loading once the dialog has taken the list.
    modelListLoaded_ =
        std::make_unique<QSignalSpy>(ModelListLoading(), &QFutureWatcherBase::finished);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QApplication::setActiveWindow(dlg.get());
  }

  // Until the model list has filled the combo (or the time is up).
  void WaitForModelList(int timeoutMs = 5000) {
    QTRY_VERIFY_WITH_TIMEOUT(!modelListLoaded_->isEmpty(), timeoutMs);
  }

  // The dialog's controls and timers, by name.
  template <class Child>
  Child* Find(const char* name) const {
    return dlg->findChild<Child*>(QLatin1StringView(name));
  }
  QLineEdit* PathEdit() const { return Find<QLineEdit>("pathEdit"); }
  QPushButton* BrowseButton() const { return Find<QPushButton>("browseButton"); }
  QComboBox* ModelCombo() const { return Find<QComboBox>("modelCombo"); }
  QRadioButton* UserSoundRadio() const { return Find<QRadioButton>("userSoundRadio"); }
  QRadioButton* OpeningRadio() const { return Find<QRadioButton>("openingRadio"); }
  QPushButton* ConvertButton() const { return Find<QPushButton>("convertButton"); }
  QPushButton* CloseButton() const { return Find<QPushButton>("closeButton"); }
  ::DriveCombo* DriveCombo() const { return Find<::DriveCombo>("driveCombo"); }
  QTimer* DrivePoll() const { return Find<QTimer>("drivePoll"); }
  QFutureWatcherBase* ModelListLoading() const {
    return Find<QFutureWatcherBase>("modelListLoading");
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
    QComboBox* combo = ModelCombo();
    int index = combo->findText(name);
    if (index < 0) {
      index = combo->count();
      combo->insertItem(index, name);
    }
    ChooseItem(combo, index);
  }

  // Chooses the drive whose root text is `root`.
  void ChooseDrive(const std::u16string& root) {
    const int index = DriveCombo()->findText(QString::fromStdU16String(root));
    QVERIFY2(index >= 0, qPrintable(QString::fromStdU16String(root)));
    ChooseItem(DriveCombo(), index);
  }

  // Drops `mime` onto the dialog at the path edit, through the window as the
  // platform delivers a drop.
  void Drop(const QMimeData& mime) {
    QWindow* window = dlg->windowHandle();
    const QPoint at = PathEdit()->geometry().center();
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
    for (int i = 0; i < DriveCombo()->count(); ++i) texts << DriveCombo()->itemText(i);
    return texts;
  }

  // The texts of the model combo, in order.
  QStringList ModelTexts() const {
    QStringList texts;
    for (int i = 0; i < ModelCombo()->count(); ++i) texts << ModelCombo()->itemText(i);
    return texts;
  }

  FakeVolumeTree volumes;  // the dialog's volumes
  ScriptedMessageBoxes boxes;
  ScriptedFilePickers pickers;
  ScriptedProductList productList;
  os::SoxrResamplerFactory resamplers;
  os::FfmpegMediaReaderFactory mediaReaders;
  const SoundLibraries libraries{.resamplers = resamplers, .mediaReaders = mediaReaders};
  // The machine's sound server, if it has one, as the program finds it.
  os::PulseSoundServer soundServer{"Sonvexa tests"};
  // How the dialog loads its model list: the program's way, from the
  // scripted source, unless a test says otherwise.
  ModelListLoader loadModelList = [this] { return LoadModelList(productList); };
  std::unique_ptr<MainDialog> dlg;

 private:
  std::unique_ptr<QSignalSpy> modelListLoaded_;
};
