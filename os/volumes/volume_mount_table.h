// The kernel's tables of mounts and of swap areas, read through libmount.
//
// The mount table is a mountinfo file (/proc/self/mountinfo), one mount a
// line:
//
//   36 35 8:17 / /media/user/SD\040CARD rw,nosuid shared:1 - vfat /dev/sdb1 rw
//   (mount id, parent id, major:minor, root, mount point, options,
//    optional fields, "-", file-system type, source, super-block options)
//
// libmount undoes the kernel's escapes (a space is written \040, a tab \011,
// a line break \012, a backslash \134, "#" \043) and skips lines that are no
// mount.  Text fields are bytes, as the kernel holds them (normally UTF-8).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace os {

struct MountEntry {
  // Device number of the mounted file system; major 0 for file systems with
  // no block device of their own (network, memory, pseudo, btrfs).
  unsigned major = 0;
  unsigned minor = 0;
  std::string fsRoot;      // folder of the file system that is mounted: "/" when all of it
  std::string mountPoint;  // absolute, as seen from the process's root folder
  std::string fsType;      // "vfat", "exfat", "nfs4", "fuse.sshfs", ...
  std::string source;      // "/dev/sdb1", "server:/export", "tmpfs", ...
};

// The mounts of a mountinfo file in the order of the table; nullopt when the
// file cannot be read.
[[nodiscard]] std::optional<std::vector<MountEntry>> ReadMountTable(
    const std::filesystem::path& mountInfo);

struct SwapArea {
  std::string name;  // the device node or the file, unescaped
  bool partition;    // a partition rather than a file
};

// The swap areas of a swap table (/proc/swaps: a heading, then one area a
// line); none when the file is missing or cannot be read.
[[nodiscard]] std::vector<SwapArea> ReadSwapTable(const std::filesystem::path& swaps);

}  // namespace os
