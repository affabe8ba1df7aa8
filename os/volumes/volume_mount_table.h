// The kernel's table of mounts, as /proc/self/mountinfo writes it, one mount
// a line:
//
//   36 35 8:17 / /media/user/SD\040CARD rw,nosuid shared:1 - vfat /dev/sdb1 rw
//   (mount id, parent id, major:minor, root, mount point, options,
//    optional fields, "-", file-system type, source, super-block options)
//
// Text fields are kept as the kernel holds them, as bytes (normally UTF-8),
// with the kernel's escapes already undone.
#pragma once

#include <string>
#include <string_view>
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

// The mounts in the order of the table.  Lines without the fields of a mount
// are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// Undoes the kernel's escapes (it writes a space as \040, a tab as \011, a
// line break as \012, a backslash as \134, "#" as \043): a backslash followed
// by three octal digits is that byte; anything else stays as it is.
std::string DecodeMountField(std::string_view field);

}  // namespace os
