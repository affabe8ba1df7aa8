#include "os/files/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <streambuf>

namespace {

// Writes all of `size` bytes, resuming after interruptions and partial
// writes.  False on the first failure.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes the folder's own entries (the rename) durable.  File systems that
// cannot sync a folder say EINVAL; their renames are as durable as they get.
bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  return ::close(fd) == 0 && synced;
}

}  // namespace

// An unbuffered stream buffer over a file descriptor that it owns.
class ReplacementFile::FileBuffer final : public std::streambuf {
 public:
  explicit FileBuffer(int fd) : fd_(fd) {}
  ~FileBuffer() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Syncs and closes the file; false when either failed.
  bool Close() {
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return synced && closed;
  }

 protected:
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    return WriteAll(fd_, data, static_cast<std::size_t>(size)) ? size : 0;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return WriteAll(fd_, &byte, 1) ? c : traits_type::eof();
  }

 private:
  int fd_;
};

ReplacementFile::ReplacementFile() = default;

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Open(const std::string& path) {
  Discard();
  if (path.empty() || path.back() == '/') return false;
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 &&
      (S_ISDIR(existing.st_mode) || ::access(path.c_str(), W_OK) != 0)) {
    return false;
  }
  const std::string folder = FolderOf(path);
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
    std::string candidate = folder + "/.sonvexa-" + suffix + ".tmp";
    // 0666 less the umask: the permissions any newly created file gets.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      path_ = path;
      temporaryPath_ = std::move(candidate);
      buffer_ = std::make_unique<FileBuffer>(fd);
      stream_ = std::make_unique<std::ostream>(buffer_.get());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

std::ostream& ReplacementFile::Stream() { return *stream_; }

bool ReplacementFile::Commit() {
  if (!buffer_) return false;
  const bool written = stream_->flush().good();
  const bool closed = buffer_->Close();
  if (!written || !closed || ::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    Discard();
    return false;
  }
  temporaryPath_.clear();
  stream_.reset();
  buffer_.reset();
  return SyncFolder(FolderOf(path_));
}

void ReplacementFile::Discard() {
  stream_.reset();
  buffer_.reset();
  if (!temporaryPath_.empty()) {
    ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
  }
}
