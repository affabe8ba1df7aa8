#include "os/files/fd_stream_buffer.h"

#include <unistd.h>

#include <cerrno>

#include "os/files/pipe_writes.h"

namespace os {

FdStreamBuffer::~FdStreamBuffer() {
  if (fd_ >= 0) ::close(fd_);
}

int FdStreamBuffer::Sync() { return ::fsync(fd_) == 0 ? 0 : errno; }

int FdStreamBuffer::Close() {
  const int error = ::close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  return error;
}

std::streamsize FdStreamBuffer::xsputn(const char* data, std::streamsize size) {
  return WriteAll(data, static_cast<std::size_t>(size)) ? size : 0;
}

FdStreamBuffer::int_type FdStreamBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return WriteAll(&byte, 1) ? c : traits_type::eof();
}

// Resumes after interruptions and partial writes; false on the first failure.
// A pipe or socket that nobody reads any more fails with EPIPE, reported as
// any other failure, instead of its signal ending the process.
bool FdStreamBuffer::WriteAll(const char* data, std::size_t size) {
  if (writeError_ != 0) return false;
  while (size > 0) {
    const ssize_t written = WriteWithoutSigpipe(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      writeError_ = errno;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    written_ += static_cast<std::uint64_t>(written);
  }
  return true;
}

}  // namespace os
