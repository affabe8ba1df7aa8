// An unbuffered output stream buffer over a file descriptor that it owns:
// each write goes straight to the descriptor, so a stream on it fails as soon
// as a write does, and the buffer keeps the reason; a pipe whose reader is
// gone fails with EPIPE too, instead of ending the process by SIGPIPE.
#pragma once

#include <cstdint>
#include <streambuf>

namespace os {

class FdStreamBuffer final : public std::streambuf {
 public:
  explicit FdStreamBuffer(int fd) : fd_(fd) {}
  ~FdStreamBuffer() override;
  FdStreamBuffer(const FdStreamBuffer&) = delete;
  FdStreamBuffer& operator=(const FdStreamBuffer&) = delete;

  int Fd() const { return fd_; }
  // errno of the first write that failed; 0 while none has.
  int WriteError() const { return writeError_; }
  // Bytes written so far.
  std::uint64_t Written() const { return written_; }

  // Syncs the content to the disk: the errno of a failure, or 0.
  [[nodiscard]] int Sync();
  // Closes the descriptor: the errno of a failure, or 0.
  [[nodiscard]] int Close();

 protected:
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int_type overflow(int_type c) override;

 private:
  bool WriteAll(const char* data, std::size_t size);

  int fd_;
  int writeError_ = 0;
  std::uint64_t written_ = 0;
};

}  // namespace os
