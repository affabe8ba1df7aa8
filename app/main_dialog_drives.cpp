// The SD-card drive combo: filled from the drive list at start, and kept up
// to date by the once-a-second media poll and by mounts and unmounts of
// cards (mounts of anything else leave it and the user's choice alone).
#include <QComboBox>
#include <QSocketNotifier>
#include <QString>

#include "app/drive_combo.h"
#include "app/main_dialog.h"
#include "app/qt_text.h"
#include "os/volumes/volume_watcher.h"
#include "os/volumes/volumes.h"

// Rebuilds the drive list and lists the drives that hold media, the last one
// found on top, with nothing selected.
void MainDialog::RefreshDriveCombo() {
  m_driveList.Enumerate();
  m_driveCombo->clear();
  for (const DriveEntry& entry : m_driveList.Entries()) {
    // A drive without media stays in the list for the poll, but is not
    // offered.
    if (os::RootExists(entry.root)) {
      const QString root = ToQString(entry.root);
      m_driveCombo->insertItem(0, root);
      m_driveCombo->setItemData(0, root, Qt::ToolTipRole);
    }
  }
  m_driveCombo->setCurrentIndex(-1);
}

void MainDialog::pollDrives() {
  if (m_driveList.PollForMediaChange()) RefreshDriveCombo();
}

void MainDialog::mountsChanged() {
  // Any mount anywhere (a memory file system, FUSE, a snap) changes the mount
  // table; only a change of the candidates is the user's concern.
  if (m_driveList.CandidatesChanged()) RefreshDriveCombo();
}

void MainDialog::WatchMountTable() {
  m_mountWatcher = std::make_unique<os::MountTableWatcher>(m_volumes.MountTablePath());
  // Without a mount table to watch, new drives show up at the next refresh
  // that something else causes.
  if (!m_mountWatcher->IsWatching()) return;
  m_mountNotifier =
      std::make_unique<QSocketNotifier>(m_mountWatcher->Descriptor(), QSocketNotifier::Read);
  // Each activation is one or more mounts or unmounts, taken here so that
  // the descriptor quiets down.
  connect(m_mountNotifier.get(), &QSocketNotifier::activated, this, [this] {
    static_cast<void>(m_mountWatcher->TakeChanges());
    mountsChanged();
  });
}
