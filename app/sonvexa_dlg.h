// The program's one dialog, where the user chooses the music file, the device
// model, the kind of sound to make and the SD card, and converts the file
// onto the card.
//
// Controls are built from kMainDialogTemplate and addressed by their ids
// (dialog_template.h).  Texts are UTF-16: QString in the widgets,
// std::u16string where the dialog hands them on.
#pragma once

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/conversion_worker.h"
#include "app/drive_combo.h"
#include "app/drive_list.h"
#include "app/owner_window.h"
#include "audio/model_profile.h"
#include "convert/conversion_request.h"
#include "convert/conversion_result.h"
#include "productlist/machine_type.h"
#include "productlist/model_list.h"

class FilePickers;
class QComboBox;
class QLineEdit;
class QMimeData;
class QSocketNotifier;
namespace os {
class MountTableWatcher;
}

class CSonvexaDlg : public QDialog {
  Q_OBJECT

 public:
  // The conversions use `libraries`, which must outlive the dialog.  The
  // pickers and the product list come from the services in use
  // (os::Service<FilePickers>, os::Service<ProductListSource>).
  explicit CSonvexaDlg(const SoundLibraries& libraries);
  ~CSonvexaDlg() override;
  CSonvexaDlg(const CSonvexaDlg&) = delete;
  CSonvexaDlg& operator=(const CSonvexaDlg&) = delete;

  // Initialises the dialog and runs it modally until OnOK() or OnCancel()
  // ends it; returns QDialog::Accepted or QDialog::Rejected.
  int DoModal();

  // Prepares the controls and loads the model list.  DoModal() runs it; tests
  // that show the dialog without a modal loop run it themselves first.
  void OnInitDialog();

  // Writes m_soundKind into the two radio buttons.
  void DoDataExchange();

  // The control with a template id, or nullptr.
  QWidget* GetDlgItem(int id) const;

  // The dialog as the owner of message boxes.
  os::OwnerWindow* OwnerWindow() { return &m_ownerWindow; }

  // Input file and model.
  void AcceptInputPath(const std::u16string& path);
  void OnBrowse();
  void OnDropFiles(const QMimeData& drop);
  void OnPathChange();
  void OnModelSelChange();

  // SD-card drives.  RefreshDriveCombo() rebuilds m_driveList and lists the
  // drives that hold media in the drive combo, the last one found on top,
  // with nothing selected.
  void RefreshDriveCombo();
  // A tick of one of the dialog's timers.  kPollTimerId (m_pollTimer) polls
  // the listed drives for media that came or went; any other timer is
  // stopped at its first tick.
  void OnTimer(int timerId);
  // A device came or went (kDeviceArrival, kDeviceRemoveComplete): the drive
  // combo is rebuilt, and the choice dropped, when the candidate volumes are
  // no longer those listed (a card mounted or unmounted); a mount or unmount
  // of anything else leaves the combo and the choice alone.  Other events
  // are ignored; eventData is never looked at.  Returns 0 for every event.
  int OnDeviceChange(unsigned int eventType, const void* eventData);

  // Where the output goes: the full output path, u"" when the user declined
  // to overwrite an existing file or picked no local folder; or cancelled,
  // when the picker was closed without a choice.  With the kind of sound
  // checked when the folder was picked.
  struct OutputChoice {
    bool cancelled = false;
    std::u16string path;
    SoundKind kind = SoundKind::kUserSound;
  };
  // Lets the user pick the destination folder, proposing the selected
  // card's "usersound" or "opening" folder (created on request) or else the
  // input file's folder.
  OutputChoice ChooseOutputPath(const std::u16string& inputPath);

  // The Convert command: one whole conversion, ended by one summary box.
  // The output is chosen here; the conversion then runs off the GUI thread
  // and the command ends in OnConversionFinished().  Does nothing while a
  // conversion runs.
  void OnConvert();
  // From the start of a conversion's work to the end of its summary box.
  // Meanwhile the dialog takes no input and cannot be closed.
  [[nodiscard]] bool IsConverting() const { return m_converting; }

  // Closing: the OK command (Enter outside a push button) and the Cancel
  // command ("閉じる", Escape, the close box).  Both release the product list
  // first.  Neither closes the dialog while a conversion runs.
  void OnOK();
  void OnCancel();

  QIcon m_hIcon;
  QComboBox* m_modelCombo = nullptr;  // owned by the dialog as its child
  DriveCombo* m_driveCombo = nullptr;  // owned by the dialog as its child
  std::u16string m_productText;       // the downloaded product list, or empty
  // The entries parsed from m_productText; emptied when the dialog closes.
  std::vector<CMachineType> m_productList;
  DriveList m_driveList;              // the candidate SD-card drives
  // Where the next 参照 opens: the folder of the file chosen last, at first
  // the current folder at start.  The process's current folder is never
  // changed, so that it never keeps a card busy (a card must stay ejectable).
  QString m_browseFolder;
  int m_soundKind = 0;                // 0 user sound, 1 opening
  // The model the user chose last in the model combo; a selection made by
  // the program is no choice.
  std::u16string m_modelName;
  // Timer kPollTimerId: polls the SD-card drives once a second; stopped
  // while a modal step of the dialog's own runs.
  QTimer m_pollTimer;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void reject() override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void CreateControls();
  void WatchMountTable();
  void LoadModelList();
  void KeepOnTop();
  void UpdateConvertButton();
  QLineEdit* PathEdit() const;
  bool UserSoundChecked() const;
  void OnConversionFinished(const ConversionResult& result);
  // Shows the boxes of `result`, in order.
  void ShowResult(const ConversionResult& result);

  os::OwnerWindow m_ownerWindow{this};
  QHash<int, QWidget*> m_controls;  // by template id; owned as children
  // Mounts and unmounts reach OnDeviceChange() through these; the notifier
  // goes first, while the watcher's descriptor is still open.
  std::unique_ptr<os::MountTableWatcher> m_mountWatcher;
  std::unique_ptr<QSocketNotifier> m_mountNotifier;
  const SoundLibraries& m_libraries;
  // The Convert command's work and its progress box.
  ConversionWorker m_conversion{this};
  bool m_converting = false;
  // Where the focus was when the dialog was locked for a conversion.
  QPointer<QWidget> m_focusBeforeConversion;
};

// The drive poll: m_pollTimer's id for OnTimer(), and its period.
inline constexpr int kPollTimerId = 100;
inline constexpr int kPollPeriodMs = 1000;

// The device events of OnDeviceChange() that rebuild the drive list.
inline constexpr unsigned int kDeviceArrival = 0x8000;
inline constexpr unsigned int kDeviceRemoveComplete = 0x8004;

