#include "os/files/leftover_temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

namespace os {
namespace {

constexpr std::string_view kPrefix = ".sonvexa-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kDigits = 8;

bool IsLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The names in the folder that TemporaryFileName() makes, all read before
// any is removed; those that a failed listing left unread stay.
std::vector<std::string> TemporaryFileNames(int folderFd) {
  std::vector<std::string> names;
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return names;
  const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listFd));
  if (!dir) {
    ::close(listFd);
    return names;
  }
  for (const dirent* entry = ::readdir(dir.get()); entry != nullptr;
       entry = ::readdir(dir.get())) {
    if (IsTemporaryFileName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  return names;
}

// Removes the leftover `name` when it is an ordinary file whose lock can be
// taken; its size when it went.
std::optional<std::uint64_t> RemoveIfLeftover(int folderFd, const std::string& name) {
  struct stat named {};
  if (::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(named.st_mode)) {
    return std::nullopt;
  }
  // Never waits: not for a FIFO put there under that name meanwhile, nor
  // for a lock.
  const int fd = ::openat(folderFd, name.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat opened {};
  std::optional<std::uint64_t> removed;
  // Under the lock the name is checked again: the save that made the file
  // may have found it taken, and another save removed it, in between.
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && SameFile(opened, named) &&
      LockTemporaryFile(fd) == TemporaryFileLock::kTaken && NameLeadsTo(folderFd, name, fd) &&
      ::unlinkat(folderFd, name.c_str(), 0) == 0) {
    removed = static_cast<std::uint64_t>(opened.st_size);
  }
  // The lock goes with the descriptor.
  ::close(fd);
  return removed;
}

}  // namespace

std::string TemporaryFileName(std::uint32_t random) {
  char digits[kDigits + 1];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random));
  return std::string(kPrefix) + digits + std::string(kSuffix);
}

bool IsTemporaryFileName(std::string_view name) {
  if (name.size() != kPrefix.size() + kDigits + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix)) {
    return false;
  }
  for (const char c : name.substr(kPrefix.size(), kDigits)) {
    if (!IsLowerHexDigit(c)) return false;
  }
  return true;
}

TemporaryFileLock LockTemporaryFile(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? TemporaryFileLock::kHeldElsewhere
                                : TemporaryFileLock::kUnavailable;
  }
  return TemporaryFileLock::kTaken;
}

bool NameLeadsTo(int folderFd, const std::string& name, int fd) {
  struct stat named {};
  struct stat opened {};
  return ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &opened) == 0 && SameFile(named, opened);
}

std::vector<RemovedLeftover> RemoveLeftoverTemporaryFiles(int folderFd,
                                                         const std::string& folder) {
  std::vector<RemovedLeftover> removed;
  for (const std::string& name : TemporaryFileNames(folderFd)) {
    if (const std::optional<std::uint64_t> bytes = RemoveIfLeftover(folderFd, name)) {
      removed.push_back({.path = folder + "/" + name, .bytes = *bytes});
    }
  }
  return removed;
}

}  // namespace os
