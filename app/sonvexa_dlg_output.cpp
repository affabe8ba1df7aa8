// The destination of a conversion: the folder the user picks, proposed on
// the selected SD card, and the fixed file name of the sound kind.
#include <QComboBox>
#include <QFileInfo>
#include <QRadioButton>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/dialog_template.h"
#include "app/file_pickers.h"
#include "app/sonvexa_dlg.h"
#include "os/message_boxes/message_boxes.h"
#include "os/service.h"
#include "os/text/text_encoding.h"

namespace {

// What each sound kind is called on the card.
struct SoundKindNames {
  std::u16string_view folder;          // directly under the card's root
  std::u16string_view fileName;
  SoundKind kind;
  std::u16string_view createQuestion;  // offers to create `folder`
};

constexpr SoundKindNames kUserSoundNames{u"usersound", u"usersound.dat", SoundKind::kUserSound,
                                         u"usersoundフォルダを作成しますか?"};
constexpr SoundKindNames kOpeningNames{u"opening", u"opening.dat", SoundKind::kOpening,
                                       u"openingフォルダを作成しますか?"};

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The path without its last component: "/music/song.wav" gives "/music",
// "/song.wav" gives "/", a bare name gives "".
std::u16string FolderOf(const std::u16string& path) {
  const std::size_t slash = path.rfind(u'/');
  if (slash == std::u16string::npos) return {};
  return path.substr(0, slash == 0 ? 1 : slash);
}

bool IsDirectory(const std::u16string& path) { return QFileInfo(ToQString(path)).isDir(); }

// Anything at all, a broken symbolic link included.
bool SomethingExistsAt(const std::u16string& path) {
  const QFileInfo info(ToQString(path));
  return info.exists() || info.isSymLink();
}

// Asks whether to create `folder` (one level, on the card) and does so.
// True when the folder was created.
bool OfferToCreate(const std::u16string& folder, const SoundKindNames& kind,
                   os::OwnerWindow* owner) {
  const os::MessageAnswer answer = os::ShowMessageBox(
      {.text = std::u16string(kind.createQuestion),
       .caption = u"フォルダ作成の確認",
       .buttons = os::MessageButtons::OkCancel,
       .icon = os::MessageIcon::Question,
       .owner = owner});
  if (answer != os::MessageAnswer::Ok) return false;
  std::error_code error;
  if (std::filesystem::create_directory(os::Utf16ToUtf8(folder), error)) return true;
  os::ShowMessageBox({.text = u"フォルダが作成できませんでした",
                      .caption = std::u16string(os::kErrorCaption),
                      .buttons = os::MessageButtons::Ok,
                      .icon = os::MessageIcon::Error,
                      .owner = owner,
                      .detail = {.subject = folder,
                                 .step = "mkdir",
                                 .reason = error ? os::ErrnoText(error.value()) : "it exists"}});
  return false;
}

// True when the user agrees to replace what is at the output path; the
// question names the file alone.
bool AgreesToOverwrite(const SoundKindNames& kind, os::OwnerWindow* owner) {
  const os::MessageAnswer answer = os::ShowMessageBox(
      {.text = std::u16string(kind.fileName) + u"は既に存在します。\n上書きしますか?",
       .caption = u"名前をつけて保存の確認",
       .buttons = os::MessageButtons::OkCancel,
       .icon = os::MessageIcon::Warning,
       .owner = owner});
  return answer != os::MessageAnswer::Cancel;
}

}  // namespace

bool CSonvexaDlg::UserSoundChecked() const {
  return qobject_cast<QRadioButton*>(GetDlgItem(kUserSoundRadioId))->isChecked();
}

CSonvexaDlg::OutputChoice CSonvexaDlg::ChooseOutputPath(const std::u16string& inputPath) {
  std::u16string startFolder = FolderOf(inputPath);
  const std::u16string drive = m_driveCombo->currentText().toStdU16String();
  if (!drive.empty() && IsDirectory(drive)) {
    startFolder = drive;
    const SoundKindNames& kind = UserSoundChecked() ? kUserSoundNames : kOpeningNames;
    // A drive's root text ends in "/", so the folder name follows it directly.
    const std::u16string folder = drive + std::u16string(kind.folder);
    if (IsDirectory(folder) || OfferToCreate(folder, kind, OwnerWindow())) {
      startFolder = folder + u"/";
    }
  }

  const std::optional<QUrl> picked = os::Service<FilePickers>::Get().PickFolder(
      nullptr, {.title = QStringLiteral("保存先フォルダーの選択"), .startFolder = ToQString(startFolder)});
  if (!picked) return {.cancelled = true};
  // A network place or anything else that is no folder here gives no path
  // to write to.
  if (!picked->isLocalFile()) return {};
  const std::u16string folder = picked->toLocalFile().toStdU16String();
  if (folder.empty() || !IsDirectory(folder)) return {};

  // The kind is read again: the user may have switched it while picking.
  const SoundKindNames& kind = UserSoundChecked() ? kUserSoundNames : kOpeningNames;
  const std::u16string outputPath = folder + u"/" + std::u16string(kind.fileName);
  if (SomethingExistsAt(outputPath) && !AgreesToOverwrite(kind, OwnerWindow())) {
    return {.kind = kind.kind};
  }
  return {.path = outputPath, .kind = kind.kind};
}
