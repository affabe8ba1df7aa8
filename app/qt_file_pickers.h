// The pickers the program shows: the platform's file and folder dialogs (Qt's
// own where the desktop offers none).
#pragma once

#include "app/file_pickers.h"

class QtFilePickers final : public FilePickers {
 public:
  std::optional<QString> PickFileToOpen(QWidget* owner,
                                        const FileOpenRequest& request) override;
  // Without an owner, the folder picker is kept above the program's other
  // windows, so that it cannot hide behind the dialog when the dialog stays
  // on top.
  std::optional<QUrl> PickFolder(QWidget* owner, const FolderPickRequest& request) override;
};

// The patterns of `filter` in the form Qt's file dialogs take, each letter
// written as a class of both cases ("*.[mM][pP]3"), so that desktops whose
// pickers compare names case-sensitively still list "SONG.MP3".
QString ToQtNameFilter(const FileFilter& filter);
