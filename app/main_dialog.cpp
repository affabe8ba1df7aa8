// The dialog's window: its controls where the layout puts them, its keys,
// dropped files and closing.
#include "app/main_dialog.h"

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
#include <QTimer>
#include <QUrl>
#include <string_view>
#include <utility>

#include "app/app_icon.h"
#include "app/dialog_font.h"
#include "app/dialog_units.h"
#include "app/drive_combo.h"
#include "app/qt_text.h"
#include "os/volumes/volume_watcher.h"

namespace {

constexpr std::u16string_view kCaption = u"サウンドデータ変換ツール (ソノリカソフト)";
constexpr DialogRect kClientArea = {0, 0, 327, 137};

QLabel* NewLabel(std::u16string_view text, QWidget* parent) {
  auto* label = new QLabel(ToQString(text), parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

// The dialog has no default button; Enter on a button with the focus presses
// that button (see keyPressEvent).
QPushButton* NewButton(std::u16string_view text, QWidget* parent) {
  auto* button = new QPushButton(ToQString(text), parent);
  button->setAutoDefault(false);
  return button;
}

// A drop-down list without typing.  Files dropped onto it go to the dialog,
// like any other drop.
void MakeDropDownList(QComboBox* combo) {
  combo->setEditable(false);
  combo->setAcceptDrops(false);
}

// A box has no text of its own: a screen reader names it by the text above
// it, which labels it.
void LabelBy(QLabel* label, QWidget* box) {
  box->setAccessibleName(label->text());
  label->setBuddy(box);
}

}  // namespace

QFont MainDialogFont() { return ChooseDialogFont(QStringLiteral("メイリオ"), 9); }

MainDialog::MainDialog(const MainDialogServices& services, ModelListLoader loadModelList)
    : QDialog(nullptr),
      m_pickers(services.pickers),
      m_boxes(services.boxes),
      m_browseFolder(QDir::currentPath()),
      m_volumes(services.volumes),
      m_libraries(services.libraries),
      m_soundServer(services.soundServer),
      m_driveList(services.volumes),
      m_drivePoll(new QTimer(this)),
      m_modelListLoading(this) {
  // Fixed size, a minimise button and no maximise button, its own taskbar
  // entry; files may be dropped onto it.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(ToQString(kCaption));
  setWindowIcon(LoadAppIcon());
  setFont(MainDialogFont());
  setFixedSize(DialogUnitsToPixels(kClientArea, MeasureDialogBaseUnits(font())).size());
  setAcceptDrops(true);
  CreateControls();

  // No conversion without a file and a model, no opening sound before a
  // model that allows it.
  m_userSoundRadio->setChecked(true);
  m_openingRadio->setEnabled(false);
  m_convertButton->setEnabled(false);
  UpdateExcerptButton();
  connect(m_pathEdit, &QLineEdit::textChanged, this, &MainDialog::pathEdited);
  connect(m_browseButton, &QPushButton::clicked, this, &MainDialog::browseClicked);
  // Only the user's choice counts, not a change made by the program.
  connect(m_modelCombo, &QComboBox::activated, this, &MainDialog::modelChosen);
  connect(m_userSoundRadio, &QRadioButton::toggled, this, &MainDialog::kindChanged);
  connect(m_excerptButton, &QPushButton::clicked, this, &MainDialog::excerptClicked);
  connect(m_convertButton, &QPushButton::clicked, this, &MainDialog::convertClicked);
  connect(m_closeButton, &QPushButton::clicked, this, &MainDialog::reject);
  connect(&m_conversion, &BackgroundConversion::finished, this, &MainDialog::conversionFinished);

  StartModelListLoading(std::move(loadModelList));
  // The watch starts first, so that no mount between the two goes unseen.
  WatchMountTable();
  RefreshDriveCombo();
  m_drivePoll->setObjectName(QStringLiteral("drivePoll"));
  m_drivePoll->setInterval(1000);
  connect(m_drivePoll, &QTimer::timeout, this, &MainDialog::pollDrives);
  m_drivePoll->start();

  m_pathEdit->setFocus();
}

// Out of line, where MountTableWatcher and QSocketNotifier are complete.
MainDialog::~MainDialog() = default;

// The controls in creation order, which is also the tab order, each at its
// place in dialog units.  A combo box's height there includes its drop-down
// list; the closed box takes the height it needs.  Labels take no focus,
// radio buttons take it only when clicked.
void MainDialog::CreateControls() {
  const DialogBaseUnits units = MeasureDialogBaseUnits(font());
  const auto place = [&units](QWidget* widget, const char* name, DialogRect rect,
                              Qt::FocusPolicy focus) {
    widget->setObjectName(QLatin1StringView(name));
    QRect pixels = DialogUnitsToPixels(rect, units);
    if (qobject_cast<QComboBox*>(widget) != nullptr) pixels.setHeight(widget->sizeHint().height());
    widget->setGeometry(pixels);
    widget->setFocusPolicy(focus);
  };

  QLabel* fileLabel = NewLabel(u"▼変換する音楽ファイルを選択してください。", this);
  place(fileLabel, "fileLabel", {7, 7, 213, 11}, Qt::NoFocus);
  m_pathEdit = new QLineEdit(this);
  m_pathEdit->setAcceptDrops(false);  // a drop onto the edit goes to the dialog
  place(m_pathEdit, "pathEdit", {7, 18, 250, 12}, Qt::StrongFocus);
  LabelBy(fileLabel, m_pathEdit);
  m_browseButton = NewButton(u"参照", this);
  place(m_browseButton, "browseButton", {265, 18, 55, 12}, Qt::StrongFocus);
  // The one text drawn in red.
  QLabel* note = NewLabel(u"※選択できるファイルはwav/mp3のみになります。", this);
  QPalette palette = note->palette();
  palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
  note->setPalette(palette);
  place(note, "note", {7, 30, 191, 8}, Qt::NoFocus);

  QLabel* modelLabel = NewLabel(u"▼使用する機種を選択してください。", this);
  place(modelLabel, "modelLabel", {7, 42, 118, 8}, Qt::NoFocus);
  m_modelCombo = new QComboBox(this);
  MakeDropDownList(m_modelCombo);
  place(m_modelCombo, "modelCombo", {7, 51, 249, 30}, Qt::StrongFocus);
  LabelBy(modelLabel, m_modelCombo);

  QLabel* kindLabel = NewLabel(u"▼音声タイプを選択してください。", this);
  place(kindLabel, "kindLabel", {7, 68, 111, 8}, Qt::NoFocus);
  m_userSoundRadio = new QRadioButton(QStringLiteral("ユーザーサウンド"), this);
  place(m_userSoundRadio, "userSoundRadio", {7, 77, 71, 10}, Qt::ClickFocus);
  m_openingRadio = new QRadioButton(QStringLiteral("オープニング"), this);
  place(m_openingRadio, "openingRadio", {81, 77, 57, 10}, Qt::ClickFocus);
  // Our own addition, in the 参照 column where it moves nothing.
  m_excerptButton = NewButton(u"範囲と音量…", this);
  place(m_excerptButton, "excerptButton", {265, 76, 55, 12}, Qt::StrongFocus);
  // Beside it, what 変換する writes, in the free space right of the kinds
  // and above the convert button; it wraps onto a second line when long.
  m_excerptSummary = NewLabel(u"", this);
  m_excerptSummary->setAlignment(Qt::AlignRight | Qt::AlignTop);
  place(m_excerptSummary, "excerptSummary", {150, 78, 112, 22}, Qt::NoFocus);

  m_convertButton = NewButton(u"変換する", this);
  place(m_convertButton, "convertButton", {126, 116, 76, 14}, Qt::StrongFocus);
  m_closeButton = NewButton(u"閉じる", this);
  place(m_closeButton, "closeButton", {265, 117, 55, 13}, Qt::StrongFocus);

  QLabel* driveLabel = NewLabel(u"▼SDカードのドライブを選択してください。", this);
  place(driveLabel, "driveLabel", {7, 90, 141, 8}, Qt::NoFocus);
  // The drive combo keeps the cards' names visible (drive_combo.h).
  m_driveCombo = new DriveCombo(this);
  MakeDropDownList(m_driveCombo);
  place(m_driveCombo, "driveCombo", {7, 99, 65, 30}, Qt::StrongFocus);
  LabelBy(driveLabel, m_driveCombo);
}

void MainDialog::done(int result) {
  if (m_converting) return;
  QDialog::done(result);
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     event->modifiers() == Qt::KeypadModifier;
  // Enter presses the push button that has the focus; anywhere else it is
  // the OK command.
  if (enter && plain) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      button->click();
    } else {
      accept();
    }
    return;
  }
  QDialog::keyPressEvent(event);
}

void MainDialog::dragEnterEvent(QDragEnterEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

void MainDialog::dropEvent(QDropEvent* event) {
  FilesDropped(*event->mimeData());
  event->acceptProposedAction();
}
