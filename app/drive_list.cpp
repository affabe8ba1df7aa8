#include "app/drive_list.h"

#include "os/service.h"
#include "os/volumes/volumes.h"

namespace {

bool IsCandidate(os::DriveType type) {
  return type == os::DriveType::Removable || type == os::DriveType::RamDisk;
}

// Drive letters A and C (the floppy and the system drive) are never offered.
// Root texts here are mount points, which begin with "/", so no volume is
// skipped for the letter its name starts with: a card labelled "CANON" is
// listed.
bool HasSkippedDriveLetter(const std::u16string& root) {
  return !root.empty() && (root.front() == u'A' || root.front() == u'C');
}

}  // namespace

void DriveList::Enumerate() {
  entries_.clear();
  const auto volumes = os::Service<const os::Volumes>::Get().List();
  if (!volumes) return;
  for (const os::MountedVolume& volume : *volumes) {
    if (!IsCandidate(volume.type)) continue;
    if (HasSkippedDriveLetter(volume.root)) continue;
    entries_.push_back({volume.root, os::RootExists(volume.root)});
  }
}

bool DriveList::PollForMediaChange() {
  for (DriveEntry& entry : entries_) {
    const bool present = os::RootExists(entry.root);
    if (present != entry.present) {
      entry.present = present;
      return true;
    }
  }
  return false;
}
