// The SD-card drive combo: filled from the drive list at start, and kept up
// to date by the once-a-second media poll and by mounts and unmounts of
// cards (mounts of anything else leave it and the user's choice alone).
#include <QComboBox>
#include <QSocketNotifier>
#include <QString>
#include <QTimerEvent>

#include "app/sonvexa_dlg.h"
#include "os/volumes/volume_watcher.h"
#include "os/volumes/volumes.h"

void CSonvexaDlg::RefreshDriveCombo() {
  m_driveList.Enumerate();
  m_driveCombo->clear();
  for (const DriveEntry& entry : m_driveList.Entries()) {
    // A drive without media stays in the list for the poll, but is not
    // offered.
    if (os::RootExists(entry.root)) {
      const QString root = QString::fromStdU16String(entry.root);
      m_driveCombo->insertItem(0, root);
      m_driveCombo->setItemData(0, root, Qt::ToolTipRole);
    }
  }
  m_driveCombo->setCurrentIndex(-1);
}

void CSonvexaDlg::OnTimer(int timerId) {
  if (timerId != kPollTimerId) {
    killTimer(timerId);
    return;
  }
  if (m_driveList.PollForMediaChange()) RefreshDriveCombo();
}

// m_pollTimer's ticks come as its timeout (see the constructor); a timer
// event that reaches the dialog itself is of a timer someone started on the
// dialog with startTimer().  Qt numbers those itself: one that happened to
// get the number 100 would poll the drives instead of stopping.
void CSonvexaDlg::timerEvent(QTimerEvent* event) {
  OnTimer(event->timerId());
  QDialog::timerEvent(event);
}

int CSonvexaDlg::OnDeviceChange(unsigned int eventType, const void* /*eventData*/) {
  if (eventType != kDeviceArrival && eventType != kDeviceRemoveComplete) return 0;
  // Any mount anywhere (a memory file system, FUSE, a snap) changes the mount
  // table; only a change of the candidates is the user's concern.
  if (m_driveList.CandidatesChanged()) RefreshDriveCombo();
  return 0;
}

void CSonvexaDlg::WatchMountTable() {
  m_mountWatcher = std::make_unique<os::MountTableWatcher>(m_volumes.MountTablePath());
  // Without a mount table to watch, new drives show up at the next refresh
  // that something else causes.
  if (!m_mountWatcher->IsWatching()) return;
  m_mountNotifier =
      std::make_unique<QSocketNotifier>(m_mountWatcher->Descriptor(), QSocketNotifier::Read);
  // Each activation is one or more mounts or unmounts, taken here so that
  // the descriptor quiets down.  Which of the two does not matter: either
  // rebuilds the list when the candidates changed.
  connect(m_mountNotifier.get(), &QSocketNotifier::activated, this, [this] {
    static_cast<void>(m_mountWatcher->TakeChanges());
    static_cast<void>(OnDeviceChange(kDeviceArrival, nullptr));
  });
}
