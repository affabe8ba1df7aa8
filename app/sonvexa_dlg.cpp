#include "app/sonvexa_dlg.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QString>
#include <QUrl>

#include "app/app_icon.h"
#include "app/dialog_font.h"
#include "app/dialog_template.h"
#include "app/dialog_units.h"
#include "app/drive_combo.h"
#include "os/volumes/volume_watcher.h"
#include "productlist/product_list_parser.h"

namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget* CreateControl(const ControlTemplate& control, QWidget* parent) {
  if (control.id == kDriveComboId) {
    // The drive combo keeps the cards' names visible (drive_combo.h).
    auto* combo = new DriveCombo(parent);
    combo->setEditable(false);
    combo->setAcceptDrops(false);
    return combo;
  }
  const QString text = ToQString(control.text);
  switch (control.kind) {
    case ControlKind::Label: {
      auto* label = new QLabel(text, parent);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(true);
      return label;
    }
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(text, parent);
      // Files dropped onto the edit go to the dialog, like any other drop.
      edit->setAcceptDrops(false);
      return edit;
    }
    case ControlKind::PushButton: {
      // The dialog has no default button; Enter on a button with the focus
      // presses that button (see keyPressEvent).
      auto* button = new QPushButton(text, parent);
      button->setAutoDefault(false);
      return button;
    }
    case ControlKind::ComboBox: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(false);
      combo->setAcceptDrops(false);
      return combo;
    }
    case ControlKind::RadioButton:
      return new QRadioButton(text, parent);
  }
  return nullptr;
}

// Where a control sits, in pixels.  A combo box's template height includes
// its drop-down list; the closed box takes the height it needs.
QRect ControlGeometry(const ControlTemplate& control, const QWidget& widget,
                      const DialogBaseUnits& units) {
  QRect rect = DialogUnitsToPixels(control.rect, units);
  if (control.kind == ControlKind::ComboBox) rect.setHeight(widget.sizeHint().height());
  return rect;
}

Qt::FocusPolicy FocusPolicyOf(const ControlTemplate& control) {
  if (control.kind == ControlKind::Label) return Qt::NoFocus;
  return control.tabStop ? Qt::StrongFocus : Qt::ClickFocus;
}

}  // namespace

CSonvexaDlg::CSonvexaDlg(const SoundLibraries& libraries)
    : QDialog(nullptr),
      m_hIcon(LoadAppIcon()),
      m_browseFolder(QDir::currentPath()),
      m_libraries(libraries) {
  // Fixed size, a minimise button and no maximise button, its own taskbar
  // entry.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(ToQString(kMainDialogTemplate.caption));
  setFont(ChooseDialogFont(ToQString(kMainDialogTemplate.fontFamily),
                           kMainDialogTemplate.fontPointSize));
  const DialogBaseUnits units = MeasureDialogBaseUnits(font());
  setFixedSize(DialogUnitsToPixels(kMainDialogTemplate.rect, units).size());
  CreateControls();
  m_pollTimer.setInterval(kPollPeriodMs);
  connect(&m_pollTimer, &QTimer::timeout, this, [this] { OnTimer(kPollTimerId); });
  connect(&m_conversion, &ConversionWorker::finished, this, &CSonvexaDlg::OnConversionFinished);
}

// Out of line, where MountTableWatcher and QSocketNotifier are complete.
CSonvexaDlg::~CSonvexaDlg() = default;

void CSonvexaDlg::CreateControls() {
  const DialogBaseUnits units = MeasureDialogBaseUnits(font());
  QLabel* textAbove = nullptr;  // the static text created last
  for (const ControlTemplate& control : kMainDialogTemplate.controls) {
    QWidget* widget = CreateControl(control, this);
    widget->setGeometry(ControlGeometry(control, *widget, units));
    widget->setFocusPolicy(FocusPolicyOf(control));
    if (control.id != kNoId) m_controls.insert(control.id, widget);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      textAbove = label;
    } else if (textAbove != nullptr &&
               (control.kind == ControlKind::Edit || control.kind == ControlKind::ComboBox)) {
      // A box has no text of its own: a screen reader names it by the text
      // above it, which labels it.
      widget->setAccessibleName(textAbove->text());
      textAbove->setBuddy(widget);
    }
  }

  // The note under the path is the one text drawn in red.
  QWidget* note = GetDlgItem(kNoteId);
  QPalette palette = note->palette();
  palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
  note->setPalette(palette);

  m_modelCombo = qobject_cast<QComboBox*>(GetDlgItem(kModelComboId));
  m_driveCombo = qobject_cast<DriveCombo*>(GetDlgItem(kDriveComboId));

  connect(PathEdit(), &QLineEdit::textChanged, this, &CSonvexaDlg::OnPathChange);
  connect(qobject_cast<QPushButton*>(GetDlgItem(kBrowseButtonId)), &QPushButton::clicked,
          this, &CSonvexaDlg::OnBrowse);
  connect(qobject_cast<QPushButton*>(GetDlgItem(kConvertButtonId)), &QPushButton::clicked,
          this, &CSonvexaDlg::OnConvert);
  // Only the user's choice counts, not a change made by the program.
  connect(m_modelCombo, &QComboBox::activated, this, &CSonvexaDlg::OnModelSelChange);
  connect(qobject_cast<QPushButton*>(GetDlgItem(kCloseButtonId)), &QPushButton::clicked,
          this, &CSonvexaDlg::OnCancel);
}

QWidget* CSonvexaDlg::GetDlgItem(int id) const { return m_controls.value(id, nullptr); }

QLineEdit* CSonvexaDlg::PathEdit() const {
  return qobject_cast<QLineEdit*>(GetDlgItem(kPathEditId));
}

int CSonvexaDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CSonvexaDlg::DoDataExchange() {
  qobject_cast<QRadioButton*>(GetDlgItem(kUserSoundRadioId))->setChecked(m_soundKind == 0);
  qobject_cast<QRadioButton*>(GetDlgItem(kOpeningRadioId))->setChecked(m_soundKind == 1);
}

void CSonvexaDlg::OnInitDialog() {
  DoDataExchange();  // the controls start from the members
  setWindowIcon(m_hIcon);
  setAcceptDrops(true);
  GetDlgItem(kConvertButtonId)->setEnabled(false);
  m_soundKind = 0;  // user sound
  DoDataExchange();
  // The opening sound waits for a model that allows it.
  GetDlgItem(kOpeningRadioId)->setEnabled(false);
  LoadModelList();
  // The watch starts first, so that no mount between the two goes unseen.
  WatchMountTable();
  RefreshDriveCombo();
  m_pollTimer.start();
  PathEdit()->setFocus();
}

void CSonvexaDlg::KeepOnTop() { setWindowFlag(Qt::WindowStaysOnTopHint, true); }

void CSonvexaDlg::OnOK() {
  if (m_converting) return;
  ReleaseProductList(m_productList);
  QDialog::accept();
}

void CSonvexaDlg::OnCancel() {
  if (m_converting) return;
  ReleaseProductList(m_productList);
  QDialog::reject();
}

void CSonvexaDlg::reject() { OnCancel(); }

void CSonvexaDlg::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     event->modifiers() == Qt::KeypadModifier;
  // Enter presses the push button that has the focus; anywhere else it is
  // the OK command.
  if (enter && plain) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      button->click();
    } else {
      OnOK();
    }
    return;
  }
  QDialog::keyPressEvent(event);
}

void CSonvexaDlg::dragEnterEvent(QDragEnterEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

void CSonvexaDlg::dropEvent(QDropEvent* event) {
  OnDropFiles(*event->mimeData());
  event->acceptProposedAction();
}
