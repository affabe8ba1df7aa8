#include "os/volumes/volumes.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "os/text/text_encoding.h"
#include "os/volumes/volume_mount_table.h"

namespace os {
namespace {

bool IsValidUtf8(const std::string& bytes) {
  return Utf16ToUtf8(Utf8ToUtf16(bytes)) == bytes;
}

// The system root as a prefix of mount points: empty for "/", else without
// a trailing separator.
std::string PathPrefix(const std::filesystem::path& systemRoot) {
  std::string prefix = systemRoot.string();
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return prefix;
}

std::u16string RootText(const std::string& prefix, const std::string& mountPoint) {
  std::string path = prefix + mountPoint;
  if (!path.ends_with('/')) path += '/';
  return Utf8ToUtf16(path);
}

// True when `path` is `folder` or lies inside it (both absolute).
bool IsInside(const std::string& path, const std::string& folder) {
  if (folder == "/") return path.starts_with('/');
  return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

// What tells a file system apart from others: its device number (unique to
// each mounted file system, also for those without a block device), and the
// device node it names as its source, which the mounts of one partition share
// even where each gets a device number of its own (btrfs subvolumes).
std::set<std::string> FileSystemKeys(const MountEntry& mount) {
  std::set<std::string> keys;
  // 0:0 is no number the kernel gives; a table that says it says nothing.
  if (mount.major != 0 || mount.minor != 0) {
    keys.insert("dev " + std::to_string(mount.major) + ":" + std::to_string(mount.minor));
  }
  if (mount.source.starts_with("/dev/")) keys.insert("node " + mount.source);
  return keys;
}

// The mount on top that holds `path`: the one with the longest mount point
// that is the path or a folder above it.  Null when none does.
const MountEntry* HolderOf(const std::map<std::string, MountEntry>& onTop, const std::string& path) {
  const MountEntry* holder = nullptr;
  for (const auto& [mountPoint, mount] : onTop) {
    if (!IsInside(path, mountPoint)) continue;
    if (holder == nullptr || mountPoint.size() > holder->mountPoint.size()) holder = &mount;
  }
  return holder;
}

// The device number of a block device node, read from sysfs below the system
// root ("8:18"); empty when sysfs does not know the device.
std::string DeviceNumberOf(const std::filesystem::path& systemRoot, const std::string& node) {
  std::error_code error;
  const std::filesystem::path path = systemRoot / std::filesystem::path(node).relative_path();
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  const std::filesystem::path name = (error ? path : resolved).filename();
  std::ifstream in(systemRoot / "sys/class/block" / name / "dev");
  std::string number;
  std::getline(in, number);
  return number;
}

// The keys (FileSystemKeys()) of every file system that holds the system.
std::set<std::string> SystemKeys(const std::filesystem::path& systemRoot,
                                 const std::map<std::string, MountEntry>& onTop,
                                 const std::string& homeFolder) {
  std::set<std::string> keys;
  const auto addHolderOf = [&](const std::string& path) {
    if (const MountEntry* holder = HolderOf(onTop, path)) keys.merge(FileSystemKeys(*holder));
  };
  for (const std::string& folder : SystemFolders()) addHolderOf(folder);
  if (homeFolder.starts_with('/')) addHolderOf(homeFolder);

  for (const SwapArea& swap : ReadSwapTable(systemRoot / "proc/swaps")) {
    if (swap.partition) {
      keys.insert("node " + swap.name);
      const std::string number = DeviceNumberOf(systemRoot, swap.name);
      if (!number.empty()) keys.insert("dev " + number);
    } else if (swap.name.starts_with('/')) {
      addHolderOf(swap.name);  // a swap file: its file system
    }
  }
  return keys;
}

bool SharesAKey(const std::set<std::string>& keys, const MountEntry& mount) {
  for (const std::string& key : FileSystemKeys(mount)) {
    if (keys.contains(key)) return true;
  }
  return false;
}

}  // namespace

const std::vector<std::string>& SystemFolders() {
  static const std::vector<std::string> folders{"/",     "/boot", "/boot/efi", "/boot/firmware",
                                                "/usr",  "/var",  "/home"};
  return folders;
}

std::string CurrentHomeFolder() {
  if (const char* home = ::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr &&
                                                    entry->pw_dir[0] == '/') {
    return entry->pw_dir;
  }
  return {};
}

Volumes::Volumes(std::filesystem::path systemRoot, std::string homeFolder)
    : systemRoot_(std::move(systemRoot)), homeFolder_(std::move(homeFolder)) {}

std::filesystem::path Volumes::MountTablePath() const {
  return systemRoot_ / "proc/self/mountinfo";
}

std::optional<std::vector<MountedVolume>> Volumes::List() const {
  auto table = ReadMountTable(MountTablePath());
  if (!table) return std::nullopt;

  // Keyed by mount point: ordered as wanted, and a later mount on the same
  // point hides the earlier one.
  std::map<std::string, MountEntry> onTop;
  for (MountEntry& mount : *table) {
    std::string mountPoint = mount.mountPoint;
    onTop.insert_or_assign(std::move(mountPoint), std::move(mount));
  }

  const std::set<std::string> systemKeys = SystemKeys(systemRoot_, onTop, homeFolder_);
  const std::string prefix = PathPrefix(systemRoot_);
  std::vector<MountedVolume> volumes;
  for (const auto& [mountPoint, mount] : onTop) {
    if (mount.fsRoot != "/" || !IsValidUtf8(mountPoint)) continue;
    volumes.push_back({.root = RootText(prefix, mountPoint),
                       .type = ClassifyMount(systemRoot_, mount),
                       .holdsSystem = SharesAKey(systemKeys, mount)});
  }
  return volumes;
}

bool RootExists(std::u16string_view root) {
  struct stat status {};
  return ::stat(Utf16ToUtf8(root).c_str(), &status) == 0;
}

}  // namespace os
