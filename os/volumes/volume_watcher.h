// Learns of mounts and unmounts as they happen.
//
// The kernel marks an open /proc/self/mountinfo with POLLPRI (and POLLERR)
// once after every change of the process's mount table, whoever made it
// (udisks mounting a card, an unmount, a card pulled out).  Several changes
// between two polls give one mark, and the poll that sees the mark clears it;
// reading the file is not needed.  A regular file (a test's fake table) is
// never marked.
//
// Hooking it into an event loop: watch Descriptor() for its exceptional
// condition, e.g. with Qt
//
//   QSocketNotifier notifier(watcher.Descriptor(), QSocketNotifier::Exception);
//
// and treat every activation as one change.  The event loop's own poll has
// then already cleared the mark, so do not call WaitForChange() there.
#pragma once

#include <chrono>
#include <filesystem>

namespace os {

class MountTableWatcher {
 public:
  // Opens the mount table, normally Volumes::MountTablePath().  Changes made
  // before this count as seen.
  explicit MountTableWatcher(const std::filesystem::path& mountTable);
  ~MountTableWatcher();
  MountTableWatcher(const MountTableWatcher&) = delete;
  MountTableWatcher& operator=(const MountTableWatcher&) = delete;

  // False when the table could not be opened; there is then nothing to watch.
  [[nodiscard]] bool IsOpen() const { return descriptor_ >= 0; }

  // The open table, to poll for POLLPRI; -1 when it is not open.  Owned by
  // the watcher.
  int Descriptor() const { return descriptor_; }

  // Waits up to timeout (zero: just looks) for a change since the last one
  // seen, and marks it seen.  False when nothing changed or nothing is open.
  [[nodiscard]] bool WaitForChange(std::chrono::milliseconds timeout);

 private:
  int descriptor_ = -1;
};

}  // namespace os
