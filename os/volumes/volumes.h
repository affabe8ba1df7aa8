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
};

// The volumes in use are os::Service<const os::Volumes>: the running
// system's (Volumes("/")) in the programs, a fake tree's in tests.
class Volumes {
 public:
  explicit Volumes(std::filesystem::path systemRoot);

  // Every volume mounted now, in ascending order of mount point (code-point
  // order).  Where two mounts share a mount point, only the one on top (the
  // later) counts; a mount of a folder inside a file system (a bind mount)
  // is no volume root and a mount point that is not valid UTF-8 has no root
  // text, so neither is listed.  No value when the mount table cannot be read.
  [[nodiscard]] std::optional<std::vector<MountedVolume>> List() const;

  // The kernel's mount table that List() reads; poll it to learn of mounts
  // and unmounts (see volume_watcher.h).
  std::filesystem::path MountTablePath() const;

 private:
  std::filesystem::path systemRoot_;
};

// True when a root text names something that can be reached now: for a
// listed volume, that its media is mounted and answers.
[[nodiscard]] bool RootExists(std::u16string_view root);

}  // namespace os
