#include "os/files/replacement_file.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "os/files/output_path.h"
#include "os/files/read_back.h"

namespace {

std::string Describe(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

bool IsRoomError(int error) { return error == ENOSPC || error == EDQUOT; }

// Makes the folder's own entries (the rename) durable: 0, or the errno of a
// failure of the card itself.  A folder that cannot be opened for reading or
// synced (EINVAL, ENOSYS and the like, as FUSE and FAT drivers answer) has
// its renames as durable as they get there; that never fails a save whose
// data are on the disk.
int SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error == EIO ? error : 0;
}

// Whether `bytes` of content, in whole blocks, fit into the free room of the
// file system that holds the folder open as `folderFd`: true when it does
// not report its size (fusefat reports 0 blocks).  The free room is what any
// user may take, and counts the file that is replaced as taken.
bool FitsInFreeRoom(int folderFd, std::uint64_t bytes) {
  struct statvfs room {};
  if (::fstatvfs(folderFd, &room) != 0 || room.f_blocks == 0 || room.f_frsize == 0) return true;
  const std::uint64_t blocks = (bytes + room.f_frsize - 1) / room.f_frsize;
  return blocks <= room.f_bavail;
}

// Gives the new file the replaced file's owner, group and mode, as far as
// the file system holds them: FAT and exFAT drivers answer ENOSYS, EPERM or
// EOPNOTSUPP, or ignore them, and the file then has the mount's own.  Only
// the data decide whether a save succeeds.
void KeepOwnerAndMode(int fd, const struct stat& replaced) {
  // The owner first: changing it clears the set-user-ID and set-group-ID
  // bits, which the mode then puts back.  Where the process may not give
  // the file away, the group alone may still be kept.
  if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
    static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid));
  }
  static_cast<void>(::fchmod(fd, replaced.st_mode & 07777));
}

}  // namespace

ReplacementFile::ReplacementFile() = default;

ReplacementFile::~ReplacementFile() {
  Discard();
  if (folderFd_ >= 0) ::close(folderFd_);
}

bool ReplacementFile::Open(const std::string& path) {
  if (path.empty() || path.back() == '/') return Fail(path + ": not a file name");
  path_ = path;
  const std::string folder = os::FolderOf(path);
  name_ = path.substr(path.rfind('/') + 1);
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) return Fail(path + ": not an ordinary file");
    if (::access(path.c_str(), W_OK) != 0) return Fail(Describe(path, errno));
    replaced_ = existing;
  } else if (errno != ENOENT) {
    return Fail(Describe(path, errno));
  }
  folderFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) return Fail(Describe(folder, errno));
  removedLeftovers_ = os::RemoveLeftoverTemporaryFiles(folderFd_, folder);

  std::random_device entropy;
  for (int attempt = 0; attempt < 100 && !buffer_; ++attempt) {
    const std::string name = os::TemporaryFileName(entropy());
    // Created, locked and guarded in one step, so that no signal comes in
    // between.
    const os::HeldSignals held;
    // 0666 less the umask: the permissions any newly created file gets.
    // Readable too, to be read back, whatever mode it gets later.
    const int fd = ::openat(folderFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      const int error = errno;
      if (replaced_ && (error == EACCES || error == EPERM)) {
        // Writing the file in place would lose the old content when the
        // write fails; the file is refused instead.
        return Fail(path + ": cannot be replaced safely: the folder " + folder +
                    " may not be written, and the new content goes into a file beside the old one first");
      }
      return Fail(Describe(path, error));
    }
    buffer_ = std::make_unique<os::FdStreamBuffer>(fd);
    if (!HoldTemporaryFile(name)) {
      buffer_.reset();
      if (!detail_.empty()) return false;
    }
  }
  if (!buffer_) return Fail(Describe(path, EEXIST));
  stream_ = std::make_unique<std::ostream>(buffer_.get());
  if (replaced_) KeepOwnerAndMode(buffer_->Fd(), *replaced_);
  return true;
}

// Takes the lock of the file just created as `name` (open in buffer_) and
// guards it.  False when another save took it for a leftover in the moment
// between, and removes it (another name is then tried), or with a detail
// when the lock cannot be kept.  A file system that keeps no locks leaves
// the file unlocked, where no save removes it either.
bool ReplacementFile::HoldTemporaryFile(const std::string& name) {
  const int fd = buffer_->Fd();
  switch (os::LockTemporaryFile(fd)) {
    case os::TemporaryFileLock::kHeldElsewhere:
      return false;
    case os::TemporaryFileLock::kTaken:
      if (!os::NameLeadsTo(folderFd_, name, fd)) return false;
      lockFd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (lockFd_ < 0) {
        const int error = errno;
        ::unlinkat(folderFd_, name.c_str(), 0);
        return Fail(Describe(path_, error));
      }
      break;
    case os::TemporaryFileLock::kUnavailable:
      break;
  }
  temporaryName_ = name;
  cleanup_ = std::make_unique<os::TemporaryFileCleanup>(folderFd_, temporaryName_);
  return true;
}

bool ReplacementFile::Reserve(std::uint64_t bytes) {
  if (!buffer_) return false;
  reserved_ = bytes;
  if (bytes == 0 || ::fallocate(buffer_->Fd(), 0, 0, static_cast<off_t>(bytes)) == 0) return true;
  // A file system that cannot reserve (EOPNOTSUPP from FAT and exFAT
  // drivers) or fails otherwise still says whether its free room holds the
  // content; one that does not know is left to the writes.
  if (!IsRoomError(errno) && FitsInFreeRoom(folderFd_, bytes)) return true;
  Discard();  // the room it took counts as free again
  return Fail(RoomDetail());
}

std::ostream& ReplacementFile::Stream() { return *stream_; }

bool ReplacementFile::Commit(std::span<const std::uint8_t> written) {
  if (!buffer_) return false;
  const bool flushed = stream_->flush().good();
  const int syncError = flushed ? buffer_->Sync() : 0;
  if (!flushed || syncError != 0) {
    const int error = buffer_->WriteError() != 0 ? buffer_->WriteError()
                      : syncError != 0           ? syncError
                                                 : EIO;
    Discard();
    return Fail(IsRoomError(error) && reserved_ > 0 ? RoomDetail() : Describe(path_, error));
  }
  if (const std::string difference = os::CompareWithDisk(buffer_->Fd(), written);
      !difference.empty()) {
    readBackFailed_ = true;
    Discard();
    return Fail(path_ + ": read back: " + difference);
  }
  if (const int closeError = buffer_->Close(); closeError != 0) {
    Discard();
    return Fail(Describe(path_, closeError));
  }
  if (!FolderStillInPlace()) {
    Discard();
    return Fail(os::FolderOf(path_) +
                ": no longer where it was (its card was unmounted or it was moved during the save)");
  }
  {
    // The rename and the end of the guard together: a signal after the
    // rename must not remove a name that some other file may take.
    const os::HeldSignals held;
    if (::renameat(folderFd_, temporaryName_.c_str(), folderFd_, name_.c_str()) != 0) {
      const int error = errno;
      Discard();
      return Fail(Describe(path_, error));
    }
    temporaryName_.clear();
    cleanup_.reset();
  }
  Discard();  // lets go of the lock; nothing is left to remove
  const int folderSyncError = SyncFolder(os::FolderOf(path_));
  if (folderSyncError != 0) return Fail(Describe(os::FolderOf(path_), folderSyncError));
  return true;
}

std::string ReplacementFile::Abandon() {
  if (buffer_ && buffer_->WriteError() != 0 && detail_.empty()) {
    const int error = buffer_->WriteError();
    Discard();
    Fail(IsRoomError(error) && reserved_ > 0 ? RoomDetail() : Describe(path_, error));
  }
  Discard();
  return detail_;
}

void ReplacementFile::Discard() {
  const os::HeldSignals held;
  stream_.reset();
  buffer_.reset();
  // Removed while still locked, so that no other save takes it meanwhile.
  if (!temporaryName_.empty()) {
    ::unlinkat(folderFd_, temporaryName_.c_str(), 0);
    temporaryName_.clear();
  }
  cleanup_.reset();
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
}

bool ReplacementFile::Fail(std::string detail) {
  if (detail_.empty()) detail_ = std::move(detail);
  return false;
}

bool ReplacementFile::FolderStillInPlace() const {
  struct stat open {};
  struct stat named {};
  return ::fstat(folderFd_, &open) == 0 && ::stat(os::FolderOf(path_).c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Measured once the temporary file is gone, so that its room counts as free.
std::string ReplacementFile::RoomDetail() const {
  std::string detail = path_ + ": not enough room: " + std::to_string(reserved_) + " bytes needed";
  struct statvfs room {};
  // Some FUSE drivers (fusefat) report no size at all: their free room is
  // unknown, not nil.
  if (::fstatvfs(folderFd_, &room) == 0 && room.f_blocks > 0) {
    detail += ", " + std::to_string(std::uint64_t{room.f_bavail} * room.f_frsize) + " bytes free";
  }
  if (replaced_) detail += " (the old file stays until the new one is complete, so both must fit)";
  return detail;
}
