// The mounted volumes, Linux's counterpart of drive letters.
//
// A volume's root text is its mount point, decoded to UTF-16, with a "/" at
// the end ("/media/user/SD CARD/"), so that appending a folder name to it
// gives a path inside the volume.  Root texts are absolute paths that the
// program can hand to the file system as they stand (after UTF-8 encoding).
//
// Everything is read below a system root folder: "/" for the running system;
// a test points it at a fake tree holding proc/self/mountinfo, sys/... and the
// mount points' folders.  The root texts then lie inside the fake tree, so
// files written "onto a card" land in the test's own folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/volumes/volume_drive_type.h"

namespace os {

struct MountedVolume {
  std::u16string root;  // mount point plus "/"
  DriveType type;
  // The file system holds the running system: one of SystemFolders() or the
  // user's home folder lies on it (in any of its mounts), or a swap file or
  // swap partition of the system's does.  Such a volume is never offered as
  // a card, whatever media it is on (a computer booted from an SD card, a
  // live USB system).
  bool holdsSystem = false;
};

// The folders whose file systems hold the running system: "/", "/boot",
// "/boot/efi", "/boot/firmware", "/usr", "/var", "/home".
const std::vector<std::string>& SystemFolders();

// The user's home folder: $HOME when it is an absolute path, else the
// password database's entry; empty when neither says.
std::string CurrentHomeFolder();

// The volumes below one system root: the running system's (Volumes("/")),
// built by main() and passed to what lists drives, or a fake tree's in tests.
class Volumes {
 public:
  // homeFolder is the user's home folder as the mount table sees it
  // (absolute); its file system holds the system too.  Empty: none.
  explicit Volumes(std::filesystem::path systemRoot, std::string homeFolder = CurrentHomeFolder());

  // Every volume mounted now, in ascending order of mount point (code-point
  // order).  Where two mounts share a mount point, only the one on top (the
  // later) counts; a mount of a folder inside a file system (a bind mount)
  // is no volume root and a mount point that is not valid UTF-8 has no root
  // text, so neither is listed.  No value when the mount table cannot be read.
  // holdsSystem is judged from the mounts on top (bind mounts included: a
  // bind mount of a folder of the system's file system holds the system
  // too) and from the swap table (proc/swaps), which may be missing.
  [[nodiscard]] std::optional<std::vector<MountedVolume>> List() const;

  // The kernel's mount table that List() reads; MountTableWatcher learns of
  // its changes (see volume_watcher.h).
  std::filesystem::path MountTablePath() const;

 private:
  std::filesystem::path systemRoot_;
  std::string homeFolder_;
};

// True when a root text names something that can be reached now: for a
// listed volume, that its media is mounted and answers.
[[nodiscard]] bool RootExists(std::u16string_view root);

}  // namespace os
