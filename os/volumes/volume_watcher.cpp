/*
 * Wraps a libmount monitor that watches only the kernel's mount table. The constructor checks the
 * table, enables the kernel monitor and keeps its descriptor, which alone decides IsWatching().
 * TakeChanges() drains every pending change; WaitForChange() waits on the monitor first and then
 * drains.
 */
#include "os/volumes/volume_watcher.h"

#include <libmount/libmount.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace os {
namespace {

constexpr const char* kKernelTable = "/proc/self/mountinfo";

// True when path names the kernel's mount table of this process, the one
// table libmount's kernel monitor watches.
bool IsKernelTable(const std::filesystem::path& path) {
  // Comparing device and inode rather than path text also accepts links to the kernel table; a
  // failed stat on either path gives false.
  struct stat table {};
  struct stat kernel {};
  return ::stat(path.c_str(), &table) == 0 && ::stat(kKernelTable, &kernel) == 0 &&
         table.st_dev == kernel.st_dev && table.st_ino == kernel.st_ino;
}

}  // namespace

void MountTableWatcher::MonitorDeleter::operator()(libmnt_monitor* monitor) const {
  mnt_unref_monitor(monitor);
}

MountTableWatcher::MountTableWatcher(const std::filesystem::path& mountTable) {
  if (!IsKernelTable(mountTable)) return;
  monitor_.reset(mnt_new_monitor());
  if (!monitor_ || mnt_monitor_enable_kernel(monitor_.get(), 1) != 0) return;
  descriptor_ = mnt_monitor_get_fd(monitor_.get());
}

MountTableWatcher::~MountTableWatcher() = default;

bool MountTableWatcher::TakeChanges() {
  if (!IsWatching()) return false;
  bool changed = false;
  while (mnt_monitor_next_change(monitor_.get(), nullptr, nullptr) == 0) changed = true;
  return changed;
}

bool MountTableWatcher::WaitForChange(std::chrono::milliseconds timeout) {
  if (!IsWatching()) return false;
  // A negative timeout becomes 0 (just look), and one above INT_MAX ms becomes INT_MAX, so the
  // cast to int cannot overflow.
  const auto waitMs = std::clamp<std::int64_t>(timeout.count(), 0, INT_MAX);
  if (mnt_monitor_wait(monitor_.get(), static_cast<int>(waitMs)) <= 0) return false;
  return TakeChanges();
}

}  // namespace os
