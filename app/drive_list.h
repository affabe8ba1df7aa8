// The candidate SD-card drives: the mounted volumes of removable media and
// RAM disks, with whether each could be reached when the list was made.
// A volume that holds the running system (MountedVolume::holdsSystem: "/",
// "/boot/firmware", the home folder, swap, ...) is never a candidate, even on
// removable media: a computer booted from an SD card or a USB stick must not
// be offered its own system as the card to write to.
// Root texts come from os/volumes/volumes.h (mount point plus "/").
#pragma once

#include <string>
#include <vector>

namespace os {
class Volumes;
}

struct DriveEntry {
  std::u16string root;   // the volume's root text, as the volume layer reports it
  bool present = false;  // the root could be reached when the entry was made
};

class DriveList {
 public:
  // The list of the candidates among volumes, empty until Enumerate();
  // volumes must outlive it.
  explicit DriveList(const os::Volumes& volumes) : volumes_(volumes) {}

  // Rebuilds the list from the volumes, in ascending order of root.  When the
  // mount table cannot be read the list stays empty.
  void Enumerate();

  // True when the volumes now would give other candidates than the list
  // holds (one more, one fewer, another root); whether their media answer
  // is the poll's to see.  The list itself is left as it is.  Mounts and
  // unmounts of anything else (a memory file system, FUSE, a container's
  // mounts) change nothing here.
  [[nodiscard]] bool CandidatesChanged() const;

  // Probes the entries' roots in list order; at the first whose reachability
  // differs from its flag, stores the new value and returns true, leaving the
  // later entries unprobed.  False when every entry is as it was.
  [[nodiscard]] bool PollForMediaChange();

  const std::vector<DriveEntry>& Entries() const { return entries_; }

 private:
  const os::Volumes& volumes_;
  std::vector<DriveEntry> entries_;
};
