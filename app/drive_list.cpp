#include "app/drive_list.h"

#include "os/volumes/volumes.h"

namespace {

bool IsCandidate(const os::MountedVolume& volume) {
  // The system's own volumes are never offered, whatever they are on: the
  // purpose of the rule that skipped the floppy and the system drive letters.
  if (volume.holdsSystem) return false;
  return volume.type == os::DriveType::Removable || volume.type == os::DriveType::RamDisk;
}

// The roots of the candidate volumes now, in ascending order.
std::vector<std::u16string> CandidateRoots(const os::Volumes& volumes) {
  std::vector<std::u16string> roots;
  const auto mounted = volumes.List();
  if (!mounted) return roots;
  for (const os::MountedVolume& volume : *mounted) {
    if (IsCandidate(volume)) roots.push_back(volume.root);
  }
  return roots;
}

}  // namespace

void DriveList::Enumerate() {
  entries_.clear();
  for (std::u16string& root : CandidateRoots(volumes_)) {
    const bool present = os::RootExists(root);
    entries_.push_back({std::move(root), present});
  }
}

bool DriveList::CandidatesChanged() const {
  const std::vector<std::u16string> roots = CandidateRoots(volumes_);
  if (roots.size() != entries_.size()) return true;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (roots[i] != entries_[i].root) return true;
  }
  return false;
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
