// Choosing the input file (参照, a drop, typing) and the device model.
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>
#include <optional>
#include <string>
#include <string_view>

#include "app/file_pickers.h"
#include "app/local_file_url.h"
#include "app/main_dialog.h"
#include "app/qt_text.h"
#include "audio/model_profile.h"
#include "os/message_boxes/message_boxes.h"
#include "os/text/text_encoding.h"
#include "reading/route_choice.h"

namespace {

// The other sound files that the conversion decodes ("*.flac", ...).
FileFilter OtherSoundFilesFilter() {
  FileFilter filter{.description = QStringLiteral("その他の音声ファイル"), .patterns = {}};
  for (const std::string_view extension : kDecodedExtensions) {
    filter.patterns << u'*' + QString::fromLatin1(extension.data(),
                                                  static_cast<qsizetype>(extension.size()));
  }
  return filter;
}

FileOpenRequest InputFileRequest(const QString& startFolder) {
  return {
      .title = QStringLiteral("変換する音楽ファイルを選択してください"),
      .filters = {{QStringLiteral("Audio Files(*.mp3;*.wav)"), {"*.mp3", "*.wav"}},
                  {QStringLiteral("MP3 Files(*.mp3)"), {"*.mp3"}},
                  {QStringLiteral("Audio WAV Files(*.wav)"), {"*.wav"}},
                  OtherSoundFilesFilter()},
      // The picker opens where the last confirmed choice was made.
      .startFolder = startFolder,
  };
}

}  // namespace

// A file chosen or dropped is taken when the Convert command would find a
// route for it (an MP3 or WAV extension, or one of the other sound files
// that it decodes); a typed path is taken as it is.
void MainDialog::AcceptInputPath(const std::u16string& path) {
  const std::optional<std::string> bytes = os::Utf16ToPath(path);
  if (!bytes || ChooseConversionRoute(*bytes) == ConversionRoute::kNone) {
    static_cast<void>(m_boxes.Show(os::ErrorBox(
        u"ファイルを選択できません", OwnerWindow(),
        bytes ? WhyNoRoute(*bytes)
              : os::MessageDetail{.subject = path,
                                  .reason = "the path cannot be made into a file name"})));
    return;
  }
  // pathEdited() follows, by the edit's change signal.
  m_pathEdit->setText(ToQString(path));
}

void MainDialog::browseClicked() {
  m_drivePoll->stop();
  const std::optional<QString> chosen =
      m_pickers.PickFileToOpen(this, InputFileRequest(m_browseFolder));
  if (chosen) {
    // The next 参照 opens in the chosen file's folder.  It is remembered
    // rather than made the process's current folder, which would keep a
    // card busy and make ejecting it fail while the dialog is open.
    m_browseFolder = QFileInfo(*chosen).absolutePath();
    AcceptInputPath(chosen->toStdU16String());
  }
  m_drivePoll->start();
}

void MainDialog::FilesDropped(const QMimeData& drop) {
  for (const QUrl& url : drop.urls()) {
    if (!url.isLocalFile()) continue;
    // Only the first file counts, its path whole: cut short, it would name
    // another file or none.
    AcceptInputPath(os::PathToUtf16(LocalFileBytes(url)));
    return;
  }
}

void MainDialog::OpenFile(const std::string& path) { AcceptInputPath(os::PathToUtf16(path)); }

void MainDialog::pathEdited() {
  UpdateConvertButton();
  UpdateExcerptButton();
}

void MainDialog::modelChosen() {
  m_modelName = m_modelCombo->currentText();
  if (LookupModelProfile(m_modelName.toStdU16String()).openingAllowed) {
    m_openingRadio->setEnabled(true);
  } else {
    m_userSoundRadio->setChecked(true);
    m_openingRadio->setEnabled(false);
  }
  UpdateConvertButton();
  UpdateExcerptButton();
}

// A path of blanks counts; the drive and the kind do not.
void MainDialog::UpdateConvertButton() {
  m_convertButton->setEnabled(!m_pathEdit->text().isEmpty() && !m_modelName.isEmpty());
}

SoundKind MainDialog::CheckedKind() const {
  return m_userSoundRadio->isChecked() ? SoundKind::kUserSound : SoundKind::kOpening;
}
