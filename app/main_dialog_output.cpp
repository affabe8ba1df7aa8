// The destination of a conversion: the folder the user picks, proposed on
// the selected SD card, and the fixed file name of the sound kind.  Paths are
// the file system's bytes here, from the drive's root and the picked URL to
// the output file.
#include <QComboBox>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/drive_combo.h"
#include "app/file_pickers.h"
#include "app/local_file_url.h"
#include "app/main_dialog.h"
#include "app/qt_text.h"
#include "os/files/output_path.h"
#include "os/message_boxes/message_boxes.h"
#include "os/text/text_encoding.h"

namespace {

// Where each sound kind goes on the card (its file is SoundFileName()).
struct SoundKindNames {
  std::string_view folder;             // directly under the card's root
  std::u16string_view createQuestion;  // offers to create `folder`
};

constexpr SoundKindNames kUserSoundNames{"usersound", u"usersoundフォルダを作成しますか?"};
constexpr SoundKindNames kOpeningNames{"opening", u"openingフォルダを作成しますか?"};

const SoundKindNames& NamesOf(SoundKind kind) {
  return kind == SoundKind::kOpening ? kOpeningNames : kUserSoundNames;
}

// `name` in `folder`, with one "/" between them whether or not the folder
// ends in one.
std::string PathIn(const std::string& folder, std::string_view name) {
  return (std::filesystem::path(folder) / name).string();
}

bool IsDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// Anything at all, a broken symbolic link included.
bool SomethingExistsAt(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Asks whether to create `folder` (one level, on the card) and does so.
// True when the folder was created.
bool OfferToCreate(const std::string& folder, const SoundKindNames& kind,
                   os::MessageBoxes& boxes, os::OwnerWindow* owner) {
  const os::MessageAnswer answer = boxes.Show(
      {.text = std::u16string(kind.createQuestion),
       .caption = u"フォルダ作成の確認",
       .buttons = os::MessageButtons::OkCancel,
       .icon = os::MessageIcon::Question,
       .owner = owner});
  if (answer != os::MessageAnswer::Ok) return false;
  std::error_code error;
  if (std::filesystem::create_directory(folder, error)) return true;
  boxes.Show({.text = u"フォルダが作成できませんでした",
                      .caption = std::u16string(os::kErrorCaption),
                      .buttons = os::MessageButtons::Ok,
                      .icon = os::MessageIcon::Error,
                      .owner = owner,
                      .detail = error ? os::SystemFailure(os::PathToUtf16(folder), "mkdir",
                                                          error.value())
                                      : os::MessageDetail{.subject = os::PathToUtf16(folder),
                                                          .step = "mkdir",
                                                          .reason = "it exists"}});
  return false;
}

// True when the user agrees to replace what is at the output path; the
// question names the file alone.
bool AgreesToOverwrite(SoundKind kind, os::MessageBoxes& boxes,
                       os::OwnerWindow* owner) {
  const os::MessageAnswer answer = boxes.Show(
      {.text = os::PathToUtf16(SoundFileName(kind)) + u"は既に存在します。\n上書きしますか?",
       .caption = u"名前をつけて保存の確認",
       .buttons = os::MessageButtons::OkCancel,
       .icon = os::MessageIcon::Warning,
       .owner = owner});
  return answer != os::MessageAnswer::Cancel;
}

}  // namespace

OutputChoice MainDialog::ChooseOutput(const std::u16string& inputPath) {
  std::string startFolder;
  if (const std::optional<std::string> input = os::Utf16ToPath(inputPath)) {
    startFolder = os::FolderOf(*input);
  }
  const std::optional<std::string> drive = os::Utf16ToPath(m_driveCombo->currentText().toStdU16String());
  if (drive && !drive->empty() && IsDirectory(*drive)) {
    startFolder = *drive;
    const SoundKindNames& kind = NamesOf(CheckedKind());
    const std::string folder = PathIn(*drive, kind.folder);
    if (IsDirectory(folder) || OfferToCreate(folder, kind, m_boxes, OwnerWindow())) {
      startFolder = folder + "/";
    }
  }

  const std::optional<QUrl> picked = m_pickers.PickFolder(
      nullptr, {.title = QStringLiteral("保存先フォルダーの選択"),
                .startFolder = ToQString(os::PathToUtf16(startFolder))});
  if (!picked) return std::unexpected(NoOutput{.cancelled = true});
  // A network place or anything else that is no folder here gives no path
  // to write to.
  const auto none = [](std::u16string subject, std::string reason) {
    return std::unexpected(
        NoOutput{.why = {.subject = std::move(subject), .reason = std::move(reason)}});
  };
  if (!picked->isLocalFile()) {
    return none(picked->toString().toStdU16String(), "not a folder on this computer");
  }
  const std::string folder = LocalFileBytes(*picked);
  if (folder.empty() || !IsDirectory(folder)) {
    return none(picked->toString().toStdU16String(), "not a folder");
  }

  // The kind is read again: the user may have switched it while picking.
  const SoundKind kind = CheckedKind();
  const std::string outputPath = PathIn(folder, SoundFileName(kind));
  if (SomethingExistsAt(outputPath) && !AgreesToOverwrite(kind, m_boxes, OwnerWindow())) {
    return none(os::PathToUtf16(outputPath), "kept: replacing it was declined");
  }
  return ChosenOutput{.path = outputPath, .kind = kind};
}
