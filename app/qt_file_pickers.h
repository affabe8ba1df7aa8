// The pickers the program shows: the platform's file dialog (Qt's own where
// the desktop offers none).
#pragma once

#include "app/file_pickers.h"

class QtFilePickers final : public FilePickers {
 public:
  std::optional<QString> PickFileToOpen(QWidget* owner,
                                        const FileOpenRequest& request) override;
};

// The patterns of `filter` in the form Qt's file dialogs take, each letter
// written as a class of both cases ("*.[mM][pP]3"), so that desktops whose
// pickers compare names case-sensitively still list "SONG.MP3".
QString ToQtNameFilter(const FileFilter& filter);
