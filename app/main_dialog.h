// The program's one window, "サウンドデータ変換ツール (ソノリカソフト)": the user
// chooses the music file, the device model, the kind of sound and the SD
// card, and converts the file onto the card.
//
// Texts and paths: the widgets hold QString; the dialog hands paths on as
// UTF-16 (std::u16string, in which a byte of a file name that is not UTF-8
// is a lone surrogate, os/text/text_encoding.h) or as the bytes of the file
// system (std::string), never cut.
//
// Nothing long runs on the GUI thread: the model list is loaded, and a
// conversion runs, on Qt's global thread pool, each watched by a
// QFutureWatcher; the dialog stays in its own event loop meanwhile.
#pragma once

#include <QDialog>
#include <QFont>
#include <QFutureWatcher>
#include <QPointer>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/background_conversion.h"
#include "app/drive_list.h"
#include "app/owner_window.h"
#include "audio/model_profile.h"
#include "convert/request.h"
#include "convert/result.h"
#include "os/message_boxes/message_detail.h"
#include "os/sound/sound_server.h"
#include "productlist/model_list.h"

class DriveCombo;
class ExcerptWindow;
class FilePickers;
class QComboBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QRadioButton;
class QSocketNotifier;
class QTimer;
namespace os {
class MessageBoxes;
class MountTableWatcher;
}

// How the dialog gets its model list.  It runs once, on a thread of Qt's
// global pool, and may take as long as a download does; the dialog does not
// wait for it, not even when it closes.  It must not touch the dialog, and
// what it uses must outlive the QApplication, whose end waits for the pool.
using ModelListLoader = std::function<ModelList()>;

// Where a conversion writes: the output file and the sound it holds.
struct ChosenOutput {
  std::string path;  // the file system's bytes
  SoundKind kind;
};

// Why there is no output to write: the user cancelled the folder picker,
// or there is none that may be written (the user declined to replace a
// file, or picked no local folder), and why.
struct NoOutput {
  bool cancelled = false;
  os::MessageDetail why = {};  // when not cancelled
};

using OutputChoice = std::expected<ChosenOutput, NoOutput>;

// What the dialog works with, made by main() (doubles in tests); all of it
// must outlive the dialog.
struct MainDialogServices {
  FilePickers& pickers;
  os::MessageBoxes& boxes;
  const os::Volumes& volumes;  // where the dialog looks for cards
  const SoundLibraries& libraries;  // what its conversions use
  os::SoundServer& soundServer;     // what ▶ in the excerpt window plays on
};

// The dialog's font, which the program's boxes and pickers take too: the
// family the layout was drawn for when it is installed, else a Japanese
// sans-serif family of the system (dialog_font.h), at 9 points.
QFont MainDialogFont();

class MainDialog final : public QDialog {
  Q_OBJECT

 public:
  // Builds the window and starts `loadModelList` at once: the model combo
  // stays empty until the list arrives.
  MainDialog(const MainDialogServices& services, ModelListLoader loadModelList);
  ~MainDialog() override;
  MainDialog(const MainDialog&) = delete;
  MainDialog& operator=(const MainDialog&) = delete;

  // From the start of a conversion's work to the end of its summary box.
  // Meanwhile the dialog takes no input and cannot be closed.
  [[nodiscard]] bool IsConverting() const { return m_converting; }

  // Where the output of `inputPath` goes: lets the user pick the destination
  // folder, proposing the selected card's "usersound" or "opening" folder
  // (created on request) or else the input file's folder, and asks before
  // an existing file would be replaced.  The kind is the one checked when
  // the picker closes.
  [[nodiscard]] OutputChoice ChooseOutput(const std::u16string& inputPath);

  // Takes the file at `path` (the file system's bytes) as if it had been
  // dropped: `sonvexa FILE`.
  void OpenFile(const std::string& path);

 public slots:
  // 参照: the file picker, opened where the last chosen file was.
  void browseClicked();
  // The path edit's text changed, by typing, 参照 or a drop.
  void pathEdited();
  // The user chose an entry of the model combo (a change by the program is
  // no choice).
  void modelChosen();
  // The drive poll's tick: the drive combo is rebuilt, and the choice
  // dropped, when a listed drive's media came or went.
  void pollDrives();
  // The mount table changed: the drive combo is rebuilt, and the choice
  // dropped, when the candidate volumes are no longer those listed (a card
  // mounted or unmounted); a mount or unmount of anything else leaves the
  // combo and the choice alone.
  void mountsChanged();
  // 範囲と音量…: opens the excerpt window for the file in the path edit.
  void excerptClicked();
  // The sound kind changed: the excerpt keeps to the kind's limit.
  void kindChanged();
  // 変換する: one whole conversion, ended by one summary box.  The output is
  // chosen here; the conversion then runs off the GUI thread and the command
  // ends in conversionFinished().  Does nothing while a conversion runs.
  void convertClicked();

 protected:
  // Closing: accept() is the OK command (Enter outside a push button),
  // reject() the Cancel command ("閉じる", Escape, the close box).  Neither
  // closes the dialog while a conversion runs.
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private slots:
  void modelListLoaded();
  void conversionFinished(const ConversionResult& result);
  void excerptWindowFinished(int result);

 private:
  void CreateControls();
  void StartModelListLoading(ModelListLoader load);
  void WatchMountTable();
  void RefreshDriveCombo();
  void KeepOnTop();
  void FilesDropped(const QMimeData& drop);
  void AcceptInputPath(const std::u16string& path);
  void UpdateConvertButton();
  // The excerpt button: enabled while the path edit names a file; the text
  // beside it and its tooltip tell the excerpt that 変換する writes.
  void UpdateExcerptButton();
  // The chosen excerpt kept inside the limit of `kind` for the chosen model.
  [[nodiscard]] ExcerptOptions ExcerptFor(SoundKind kind) const;
  [[nodiscard]] SoundKind CheckedKind() const;
  // Shows the boxes of `result`, in order.
  void ShowResult(const ConversionResult& result);
  os::OwnerWindow* OwnerWindow() { return &m_ownerWindow; }

  FilePickers& m_pickers;
  os::MessageBoxes& m_boxes;
  os::OwnerWindow m_ownerWindow{this};

  // The controls, owned by the dialog as its children, in tab order.
  QLineEdit* m_pathEdit = nullptr;
  QPushButton* m_browseButton = nullptr;
  QComboBox* m_modelCombo = nullptr;
  QRadioButton* m_userSoundRadio = nullptr;
  QRadioButton* m_openingRadio = nullptr;
  QPushButton* m_excerptButton = nullptr;
  QLabel* m_excerptSummary = nullptr;  // what 変換する writes, beside the button
  QPushButton* m_convertButton = nullptr;
  QPushButton* m_closeButton = nullptr;
  DriveCombo* m_driveCombo = nullptr;

  // The model the user chose last; empty before the first choice.
  QString m_modelName;
  // Where the next 参照 opens: the folder of the file chosen last, at first
  // the current folder at start.  The process's current folder is never
  // changed, so that it never keeps a card busy (a card must stay ejectable).
  QString m_browseFolder;

  const os::Volumes& m_volumes;
  const SoundLibraries& m_libraries;
  os::SoundServer& m_soundServer;
  DriveList m_driveList;  // the candidate SD-card drives among m_volumes
  // Polls the listed drives for media once a second; stopped while a modal
  // step of the dialog's own runs.  A child of the dialog.
  QTimer* m_drivePoll = nullptr;
  // Mounts and unmounts reach mountsChanged() through these; the notifier
  // goes first, while the watcher's descriptor is still open.
  std::unique_ptr<os::MountTableWatcher> m_mountWatcher;
  std::unique_ptr<QSocketNotifier> m_mountNotifier;

  // The model list on its way.  When the dialog goes first, the loading
  // runs on and its result is dropped.
  QFutureWatcher<ModelList> m_modelListLoading;

  // The excerpt as the user asked for it in the excerpt window, and the
  // file it was chosen for; a path edit naming another file drops it.
  // 変換する writes it kept inside the limit of the model and kind chosen
  // then (ExcerptFor), so a shorter limit never loses it.
  ExcerptOptions m_excerpt;
  QString m_excerptInput;
  // The input's length, once the excerpt window has decoded it.
  std::optional<double> m_inputSeconds;
  QPointer<ExcerptWindow> m_excerptWindow;  // while it is open

  // The Convert command's work and its progress box.
  BackgroundConversion m_conversion{this};
  bool m_converting = false;
  // Where the focus was when the dialog was locked for a conversion.
  QPointer<QWidget> m_focusBeforeConversion;
};
