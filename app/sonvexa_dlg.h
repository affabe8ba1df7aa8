// The program's one dialog, where the user chooses the music file, the device
// model and the kind of sound to make.
//
// Controls are built from kMainDialogTemplate and addressed by their ids
// (dialog_template.h).  Texts are UTF-16: QString in the widgets,
// std::u16string in the shared selection state (audio/app_state.h), which
// the handlers keep equal to the path edit and the model combo.
#pragma once

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/owner_window.h"
#include "productlist/machine_type.h"

class FilePickers;
class QComboBox;
class QLineEdit;
class QMimeData;

// Fetches the maker's product list into `text` as UTF-16; returns false, and
// leaves `text` alone, when the list could not be fetched.
using ProductListDownload = std::function<bool(std::u16string& text)>;

class CSonvexaDlg : public QDialog {
  Q_OBJECT

 public:
  // `pickers` must outlive the dialog.  `download` runs once, during
  // OnInitDialog().
  CSonvexaDlg(FilePickers& pickers, ProductListDownload download);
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
  platform::OwnerWindow* OwnerWindow() { return &m_ownerWindow; }

  // Input file and model.
  void AcceptInputPath(const std::u16string& path);
  void OnBrowse();
  void OnDropFiles(const QMimeData& drop);
  void OnPathChange();
  void OnModelSelChange();

  // Closing: the OK command (Enter outside a push button) and the Cancel
  // command ("閉じる", Escape, the close box).  Both release the product list
  // first.
  void OnOK();
  void OnCancel();

  QIcon m_hIcon;
  QComboBox* m_modelCombo = nullptr;  // owned by the dialog as its child
  QComboBox* m_driveCombo = nullptr;  // owned by the dialog as its child
  std::u16string m_productText;       // the downloaded product list, or empty
  // The entries parsed from m_productText; emptied when the dialog closes.
  std::vector<CMachineType> m_productList;
  int m_soundKind = 0;                // 0 user sound, 1 opening
  // Polls the SD-card drives once a second; stopped while a modal step of the
  // dialog's own runs.
  QTimer m_pollTimer;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void reject() override;

 private:
  void CreateControls();
  void LoadModelList();
  void KeepOnTop();
  void UpdateConvertButton();
  QLineEdit* PathEdit() const;

  FilePickers& m_pickers;
  ProductListDownload m_download;
  platform::OwnerWindow m_ownerWindow{this};
  QHash<int, QWidget*> m_controls;  // by template id; owned as children
};

// The polling period of m_pollTimer.
inline constexpr int kPollPeriodMs = 1000;
