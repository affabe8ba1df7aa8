#include "os/files/output_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace os {
namespace {

// As many links as the kernel follows before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

OutputPathKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return OutputPathKind::kOrdinaryFile;
  if (S_ISDIR(mode)) return OutputPathKind::kFolder;
  if (S_ISBLK(mode)) return OutputPathKind::kBlockDevice;
  return OutputPathKind::kSpecialFile;  // FIFO, character device, socket
}

ResolvedOutputPath Unreachable(const std::string& path, int error) {
  return {.kind = OutputPathKind::kUnreachable, .path = path, .error = error};
}

// Follows the chain of symbolic links that starts at `path` to its end: the
// first path that is no link, or that does not exist.
ResolvedOutputPath FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0) {
      if (errno != ENOENT) return Unreachable(path, errno);
      return {.kind = OutputPathKind::kNothing, .path = current, .throughLink = true};
    }
    if (!S_ISLNK(status.st_mode)) {
      return {.kind = KindOf(status.st_mode), .path = current, .throughLink = true};
    }
    // A link's size is its target's length, but the kernel's own links in
    // /proc (/dev/stdout -> /proc/self/fd/1 -> …) say 0 or 64 whatever
    // theirs is: room for the longest path, or for a longer stated target.
    const std::size_t room = std::max<std::size_t>(static_cast<std::size_t>(status.st_size), PATH_MAX);
    std::vector<char> target(room + 1);
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0) return Unreachable(path, errno);
    if (static_cast<std::size_t>(length) == target.size()) return Unreachable(path, ENAMETOOLONG);
    const std::string next(target.data(), static_cast<std::size_t>(length));
    // A relative target is relative to the folder that holds the link: as it
    // stands when that is the current folder.
    const bool asItStands = next.starts_with('/') || !current.contains('/');
    current = asItStands ? next : FolderOf(current) + "/" + next;
  }
  return Unreachable(path, ELOOP);
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

ResolvedOutputPath ResolveOutputPath(const std::string& path) {
  if (path == kStandardOutputPath) return {.kind = OutputPathKind::kStandardOutput, .path = path};
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno == ENOENT) return {.kind = OutputPathKind::kNothing, .path = path};
    return Unreachable(path, errno);
  }
  if (!S_ISLNK(link.st_mode)) return {.kind = KindOf(link.st_mode), .path = path};

  // A link: the kernel's own lookup says what it ends at; special files are
  // opened through the link itself, which also serves the kernel's own links
  // such as /dev/stdout -> /proc/self/fd/1 -> pipe:[...].
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0) {
    const OutputPathKind kind = KindOf(target.st_mode);
    if (kind != OutputPathKind::kOrdinaryFile) {
      return {.kind = kind, .path = path, .throughLink = true};
    }
    // The file is replaced in its own folder: its path at the chain's end,
    // which must be the very file the kernel found.
    ResolvedOutputPath end = FollowLinks(path);
    struct stat found {};
    if (end.kind != OutputPathKind::kOrdinaryFile || ::lstat(end.path.c_str(), &found) != 0 ||
        found.st_dev != target.st_dev || found.st_ino != target.st_ino) {
      return Unreachable(path, ENOENT);
    }
    return end;
  }
  if (errno != ENOENT) return Unreachable(path, errno);
  // A dangling link: the new file goes where its chain ends.
  ResolvedOutputPath end = FollowLinks(path);
  if (end.kind != OutputPathKind::kNothing) return Unreachable(path, ENOENT);
  return end;
}

}  // namespace os
