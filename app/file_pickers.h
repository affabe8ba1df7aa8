// The system's file and folder pickers as the dialog asks for them.  The
// program shows real dialogs (QtFilePickers); tests answer from a script.
// Paths are absolute, as QString (UTF-16).
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

class QWidget;

// One entry of a picker's type list: a description shown to the user and the
// file-name patterns it stands for ("*.mp3"), matched without regard to case.
struct FileFilter {
  QString description;
  QList<QString> patterns;
};

struct FileOpenRequest {
  QString title;
  QList<FileFilter> filters;  // the first one is preselected
  QString startFolder;        // where the picker opens, with an empty name field
};

struct FolderPickRequest {
  QString title;
  QString startFolder;  // where the picker opens; elsewhere when it is missing
};

class FilePickers {
 public:
  virtual ~FilePickers() = default;

  // Lets the user name one file in an existing folder; the file itself need
  // not exist.  The picker is modal to `owner`.  Empty when cancelled.
  virtual std::optional<QString> PickFileToOpen(QWidget* owner,
                                                const FileOpenRequest& request) = 0;

  // Lets the user pick one folder; files are not offered.  The picker is
  // modal to `owner`, or belongs to no window when it is null.  The picked
  // location is returned as the platform's picker gives it, which need not
  // be a local folder (a network place, say).  Empty when cancelled.
  virtual std::optional<QUrl> PickFolder(QWidget* owner, const FolderPickRequest& request) = 0;
};
