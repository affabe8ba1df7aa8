// Learns of mounts and unmounts as they happen, through libmount's monitor of
// the kernel's mount table.
//
// The kernel marks the process's table after every change of its mounts,
// whoever made it (udisks mounting a card, an unmount, a card pulled out);
// the monitor's descriptor is then readable until the changes are taken.
// Several changes between two looks may count as one.  Only the kernel's own
// table can be watched: a test's fake table, a regular file, is not.
//
// Hooking it into an event loop: watch Descriptor() for reading, e.g. with Qt
//
//   QSocketNotifier notifier(watcher.Descriptor(), QSocketNotifier::Read);
//
// and on each activation call TakeChanges() (else the descriptor stays
// readable), then treat the activation as a change.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

struct libmnt_monitor;

namespace os {

class MountTableWatcher {
 public:
  // Watches the mount table at mountTable, normally Volumes::MountTablePath(),
  // when it is the kernel's table of this process (/proc/self/mountinfo, or a
  // link to it).  Changes made before this count as seen.
  explicit MountTableWatcher(const std::filesystem::path& mountTable);
  ~MountTableWatcher();
  MountTableWatcher(const MountTableWatcher&) = delete;
  MountTableWatcher& operator=(const MountTableWatcher&) = delete;

  // False when nothing is watched: the table is not the kernel's, or
  // libmount could not set up its monitor.
  [[nodiscard]] bool IsWatching() const { return descriptor_ >= 0; }

  // Readable while changes wait to be taken; -1 when nothing is watched.
  // Owned by the watcher.
  int Descriptor() const { return descriptor_; }

  // Marks every change so far seen; true when there was one.
  bool TakeChanges();

  // Waits up to timeout (zero: just looks) for a change, then takes the
  // changes.  False when nothing changed or nothing is watched.
  [[nodiscard]] bool WaitForChange(std::chrono::milliseconds timeout);

 private:
  struct MonitorDeleter {
    void operator()(libmnt_monitor* monitor) const;
  };
  std::unique_ptr<libmnt_monitor, MonitorDeleter> monitor_;
  int descriptor_ = -1;
};

}  // namespace os
