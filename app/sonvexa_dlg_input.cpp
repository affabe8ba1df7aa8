// Choosing the input file (Browse, a drop, typing) and the device model.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <string>

#include "app/dialog_template.h"
#include "app/file_pickers.h"
#include "app/sonvexa_dlg.h"
#include "os/service.h"
#include "audio/model_profile.h"
#include "convert/route_choice.h"
#include "os/message_boxes/message_boxes.h"
#include "os/text/text_encoding.h"

namespace {

// A dropped path is taken in a room of 260 UTF-16 units, terminator included.
constexpr std::size_t kDroppedPathMaxLength = 259;

// The path of a local file's URL as the bytes of its name.  The URL carries
// them percent-encoded; QUrl::toLocalFile() would decode them as UTF-8 and
// put U+FFFD for a name that is not.  A host other than none is kept in
// front, as toLocalFile() keeps it.
std::string LocalFileBytes(const QUrl& url) {
  const std::string path =
      QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
  const QString host = url.host();
  return host.isEmpty() ? path : "//" + host.toStdString() + path;
}

FileOpenRequest InputFileRequest(const QString& startFolder) {
  return {
      .title = QStringLiteral("変換する音楽ファイルを選択してください"),
      .filters = {{QStringLiteral("Audio Files(*.mp3;*.wav)"), {"*.mp3", "*.wav"}},
                  {QStringLiteral("MP3 Files(*.mp3)"), {"*.mp3"}},
                  {QStringLiteral("Audio WAV Files(*.wav)"), {"*.wav"}}},
      // The picker opens where the last confirmed choice was made.
      .startFolder = startFolder,
  };
}

}  // namespace

void CSonvexaDlg::AcceptInputPath(const std::u16string& path) {
  // The Convert command's own test of the name: an MP3 or WAV file.
  if (ChooseConversionRoute(os::Utf16ToPath(path).value_or(os::Utf16ToUtf8(path))) !=
      ConversionRoute::kNone) {
    // The edit's change notification updates Convert.
    PathEdit()->setText(QString::fromStdU16String(path));
    return;
  }
  os::ShowError(u"ファイルを選択できません", OwnerWindow());
}

void CSonvexaDlg::OnBrowse() {
  m_pollTimer.stop();
  const std::optional<QString> chosen =
      os::Service<FilePickers>::Get().PickFileToOpen(this, InputFileRequest(m_browseFolder));
  if (chosen) {
    // The next Browse opens in the chosen file's folder.  It is remembered
    // rather than made the process's current folder, which would keep a
    // card busy and make ejecting it fail while the dialog is open.
    m_browseFolder = QFileInfo(*chosen).absolutePath();
    AcceptInputPath(chosen->toStdU16String());
  }
  m_pollTimer.start(kPollPeriodMs);
}

void CSonvexaDlg::OnDropFiles(const QMimeData& drop) {
  for (const QUrl& url : drop.urls()) {
    if (!url.isLocalFile()) continue;
    // Only the first file counts; the others are ignored.
    AcceptInputPath(os::PathToUtf16(LocalFileBytes(url)).substr(0, kDroppedPathMaxLength));
    return;
  }
}

void CSonvexaDlg::OnPathChange() { UpdateConvertButton(); }

void CSonvexaDlg::OnModelSelChange() {
  m_modelName = m_modelCombo->currentText().toStdU16String();
  QWidget* opening = GetDlgItem(kOpeningRadioId);
  if (!LookupModelProfile(m_modelName).openingAllowed) {
    m_soundKind = 0;
    DoDataExchange();
    opening->setEnabled(false);
  } else {
    opening->setEnabled(true);
  }
  UpdateConvertButton();
}

void CSonvexaDlg::UpdateConvertButton() {
  GetDlgItem(kConvertButtonId)->setEnabled(!PathEdit()->text().isEmpty() && !m_modelName.empty());
}
