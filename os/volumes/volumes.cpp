#include "os/volumes/volumes.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "os/text/text_encoding.h"
#include "os/volumes/volume_mount_table.h"

namespace os {
namespace {


std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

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

}  // namespace

Volumes::Volumes(std::filesystem::path systemRoot) : systemRoot_(std::move(systemRoot)) {}

std::filesystem::path Volumes::MountTablePath() const {
  return systemRoot_ / "proc/self/mountinfo";
}

std::optional<std::vector<MountedVolume>> Volumes::List() const {
  const auto table = ReadWholeFile(MountTablePath());
  if (!table) return std::nullopt;

  // Keyed by mount point: ordered as wanted, and a later mount on the same
  // point hides the earlier one.
  std::map<std::string, MountEntry> onTop;
  for (MountEntry& mount : ParseMountInfo(*table)) {
    std::string mountPoint = mount.mountPoint;
    onTop.insert_or_assign(std::move(mountPoint), std::move(mount));
  }

  const std::string prefix = PathPrefix(systemRoot_);
  std::vector<MountedVolume> volumes;
  for (const auto& [mountPoint, mount] : onTop) {
    if (mount.fsRoot != "/" || !IsValidUtf8(mountPoint)) continue;
    volumes.push_back({RootText(prefix, mountPoint), ClassifyMount(systemRoot_, mount)});
  }
  return volumes;
}

bool RootExists(std::u16string_view root) {
  struct stat status {};
  return ::stat(Utf16ToUtf8(root).c_str(), &status) == 0;
}

}  // namespace os
