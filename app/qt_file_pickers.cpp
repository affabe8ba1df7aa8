/*
 * Turns the program's file filters into Qt name filters and runs Qt file dialogs for choosing a
 * file to open or a folder. The open picker is a QFileDialog subclass that lets the user type a
 * name that does not exist yet but refuses one whose folder is missing. Both pickers run modally
 * and return std::nullopt when the dialog is cancelled or gives back no selection.
 */
#include "app/qt_file_pickers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace {

// A character whose lower and upper forms differ becomes a bracketed class of both, and any other
// character, such as "*", "." or a digit, passes unchanged; so "*.mp3" becomes "*.[mM][pP]3".
QString BothCases(const QString& pattern) {
  QString result;
  for (const QChar c : pattern) {
    const QChar lower = c.toLower();
    const QChar upper = c.toUpper();
    if (lower == upper) {
      result += c;
    } else {
      result += u'[';
      result += lower;
      result += upper;
      result += u']';
    }
  }
  return result;
}

// An open dialog that returns a typed name of a file that does not exist,
// but only in a folder that does.
class OpenFileDialog final : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  // For a name that is neither a folder nor inside an existing folder, a warning is shown and the
  // return before QFileDialog::accept() keeps the dialog open for another try.
  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
      const QFileInfo chosen(files.first());
      if (!chosen.isDir() && !QFileInfo(chosen.absolutePath()).isDir()) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("フォルダー %1 が見つかりません。")
                                 .arg(QDir::toNativeSeparators(chosen.absolutePath())));
        return;
      }
    }
    QFileDialog::accept();
  }
};

}  // namespace

QString ToQtNameFilter(const FileFilter& filter) {
  QStringList patterns;
  for (const QString& pattern : filter.patterns) patterns << BothCases(pattern);
  return QStringLiteral("%1 (%2)").arg(filter.description, patterns.join(u' '));
}

std::optional<QString> QtFilePickers::PickFileToOpen(QWidget* owner,
                                                     const FileOpenRequest& request) {
  OpenFileDialog dialog(owner, request.title, request.startFolder);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // AnyFile accepts typed names of files that do not exist; only their folder is checked, in
  // accept().
  dialog.setFileMode(QFileDialog::AnyFile);
  // Show the descriptions alone; the patterns with their letter classes
  // would only confuse.
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  QStringList filters;
  for (const FileFilter& filter : request.filters) filters << ToQtNameFilter(filter);
  dialog.setNameFilters(filters);
  // The first filter is selected so the dialog opens on it rather than on whatever Qt would pick.
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  // Only the first selected file is used, made absolute.
  return QFileInfo(files.first()).absoluteFilePath();
}

std::optional<QUrl> QtFilePickers::PickFolder(QWidget* owner, const FolderPickRequest& request) {
  // A start folder that is gone leaves the picker where it would open anyway.
  const QString start = QFileInfo(request.startFolder).isDir() ? request.startFolder : QString();
  QFileDialog dialog(owner, request.title, start);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (owner == nullptr) dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QList<QUrl> picked = dialog.selectedUrls();
  if (picked.isEmpty()) return std::nullopt;
  return picked.first();
}
