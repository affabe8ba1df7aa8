#include "os/files/output_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/files/output_path.h"

namespace os {
namespace {

std::string Describe(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

bool IsSpecialFile(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode); }

// A socket file is written to by connecting to it; -1 with errno set on
// failure.
int ConnectTo(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Opens a FIFO, character device or socket for writing, without truncating
// or creating anything; -1 with errno set on failure.
int OpenSpecialFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return -1;
  if (S_ISSOCK(status.st_mode)) return ConnectTo(path);
  // Waits for a reader when the path is a FIFO, as a shell's redirection does.
  return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

void OpenNullWhereStandardErrorIsClosed() {
  if (::fcntl(STDERR_FILENO, F_GETFD) >= 0 || errno != EBADF) return;
  // The lowest free number, which is 2 unless standard input or output is
  // closed as well.
  const int fd = ::open("/dev/null", O_WRONLY);
  if (fd < 0 || fd == STDERR_FILENO) return;
  // Should this fail, standard error stays closed, as the user left it.
  static_cast<void>(::dup2(fd, STDERR_FILENO));
  ::close(fd);
}

bool OpenNullWhereStandardOutputIsClosed() {
  if (::fcntl(STDOUT_FILENO, F_GETFD) >= 0 || errno != EBADF) return true;
  // Standard error is open by now, so the lowest free number is 1 unless
  // standard input is closed as well.
  const int fd = ::open("/dev/null", O_WRONLY);
  if (fd < 0 || fd == STDOUT_FILENO) return false;
  // Should this fail, standard output stays closed, as the user left it.
  static_cast<void>(::dup2(fd, STDOUT_FILENO));
  ::close(fd);
  return false;
}

int KeepStandardOutputForContent() {
  std::fflush(stdout);
  const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (copy < 0) return -1;
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    const int error = errno;
    ::close(copy);
    errno = error;
    return -1;
  }
  return copy;
}

bool OutputFile::Open(const OutputDestination& destination) {
  const std::string& path = destination.path;
  path_ = path;
  const ResolvedOutputPath resolved = ResolveOutputPath(path);
  switch (resolved.kind) {
    case OutputPathKind::kStandardOutput: {
      const int fd = ::fcntl(destination.standardOutput, F_DUPFD_CLOEXEC, 0);
      if (fd < 0) return Fail(Describe("standard output", errno));
      return OpenInPlace("standard output", fd);
    }
    case OutputPathKind::kNothing:
    case OutputPathKind::kOrdinaryFile:
      replacement_ = std::make_unique<ReplacementFile>();
      return replacement_->Open(resolved.path);
    case OutputPathKind::kSpecialFile: {
      const int fd = OpenSpecialFile(path);
      if (fd < 0) return Fail(Describe(path, errno));
      return OpenInPlace(path, fd);
    }
    case OutputPathKind::kFolder:
      return Fail(path + ": is a folder");
    case OutputPathKind::kBlockDevice:
      return Fail(path + ": is a block device, which a sound file is never written onto");
    case OutputPathKind::kUnreachable:
      break;
  }
  return Fail(Describe(path, resolved.error));
}

bool OutputFile::OpenInPlace(const std::string& path, int fd) {
  inPlace_ = std::make_unique<FdStreamBuffer>(fd);
  // The path may have changed since it was looked at: what was opened must
  // still be a special file, never an ordinary one written over in place.
  struct stat status {};
  if (path_ != kStandardOutputPath &&
      (::fstat(fd, &status) != 0 || !IsSpecialFile(status.st_mode))) {
    return Fail(path + ": changed while it was opened");
  }
  stream_ = std::make_unique<std::ostream>(inPlace_.get());
  return true;
}

bool OutputFile::Reserve(std::uint64_t bytes) {
  if (replacement_) return replacement_->Reserve(bytes);
  return inPlace_ != nullptr;
}

std::ostream& OutputFile::Stream() {
  return replacement_ ? replacement_->Stream() : *stream_;
}

std::vector<RemovedLeftover> OutputFile::RemovedLeftovers() const {
  return replacement_ ? replacement_->RemovedLeftovers() : std::vector<RemovedLeftover>{};
}

bool OutputFile::Commit(std::span<const std::uint8_t> written) {
  if (replacement_) return replacement_->Commit(written);
  if (!inPlace_) return false;
  const bool flushed = stream_->flush().good();
  const int writeError = inPlace_->WriteError();
  // A pipe or device has nothing to sync, and nothing to read back.
  const int closeError = inPlace_->Close();
  if (flushed && closeError == 0) return true;
  return Fail(Describe(path_ == kStandardOutputPath ? "standard output" : path_,
                       writeError != 0 ? writeError : closeError));
}

bool OutputFile::ReadBackFailed() const { return replacement_ && replacement_->ReadBackFailed(); }

std::string OutputFile::Abandon() {
  if (replacement_) return replacement_->Abandon();
  if (inPlace_ && inPlace_->WriteError() != 0) {
    Fail(Describe(path_ == kStandardOutputPath ? "standard output" : path_,
                  inPlace_->WriteError()));
  }
  stream_.reset();
  inPlace_.reset();
  return detail_;
}

bool OutputFile::Fail(std::string detail) {
  if (detail_.empty()) detail_ = std::move(detail);
  return false;
}

}  // namespace os
