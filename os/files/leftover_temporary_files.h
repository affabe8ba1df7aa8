// The temporary files of saves, and those that saves left behind.
//
// A save writes its new content into ".sonvexa-XXXXXXXX.tmp" (eight
// lowercase hexadecimal digits) beside the file it replaces, and holds an
// exclusive lock (flock) on it for as long as the file lives.  The lock goes
// with the process however it ends, so a file of that name whose lock can be
// taken belongs to no running save: it is what a save left that never ended
// (SIGKILL, a power cut, a card pulled out), and the next save into the
// folder removes it.  Where the file system keeps no locks, no lock can be
// tested and such a file stays: it may be a running save's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// The temporary file's name made from `random`.
[[nodiscard]] std::string TemporaryFileName(std::uint32_t random);
// Whether `name` is one that TemporaryFileName() makes.
[[nodiscard]] bool IsTemporaryFileName(std::string_view name);

enum class TemporaryFileLock {
  kTaken,          // this descriptor holds it now
  kHeldElsewhere,  // a running save (or a save removing it) holds it
  kUnavailable,    // the file system keeps no locks
};

// Takes the lock of the temporary file open as `fd`, without waiting.
[[nodiscard]] TemporaryFileLock LockTemporaryFile(int fd);

// Whether `name` in the folder open as `folderFd` still leads to the file
// open as `fd`, and not to nothing or another file.
[[nodiscard]] bool NameLeadsTo(int folderFd, const std::string& name, int fd);

struct RemovedLeftover {
  std::string path;         // the folder as given, "/", its name
  std::uint64_t bytes = 0;  // its size, the room it gave back
};

// Removes every leftover temporary file from `folder`, open as `folderFd`
// (O_PATH is enough): each ordinary file (never a link, a folder or another
// kind) named as TemporaryFileName() names them whose lock it can take.
// What cannot be listed, opened, locked or removed stays as it is.
[[nodiscard]] std::vector<RemovedLeftover> RemoveLeftoverTemporaryFiles(int folderFd,
                                                                       const std::string& folder);

}  // namespace os
