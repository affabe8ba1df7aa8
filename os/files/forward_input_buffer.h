// An input stream buffer over a file descriptor that can only be read
// forward, such as a pipe, a FIFO or standard input.  Its first bytes can be
// looked at before anyone reads them, which is how the content of a stream
// without a name chooses how it is read.  The descriptor is not owned.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string_view>
#include <vector>

namespace os {

class ForwardInputBuffer final : public std::streambuf {
 public:
  // The buffer holds up to `capacity` bytes (at least 1) read ahead.
  explicit ForwardInputBuffer(int fd, std::size_t capacity = 64 * 1024);
  ForwardInputBuffer(const ForwardInputBuffer&) = delete;
  ForwardInputBuffer& operator=(const ForwardInputBuffer&) = delete;

  // The next `size` bytes (at most the capacity) without taking them; fewer
  // only when the input ends or a read fails first.  Valid until the next
  // operation on the buffer.
  [[nodiscard]] std::string_view Peek(std::size_t size);

  // errno of the read that failed, after which the input counts as ended;
  // 0 while none has.
  [[nodiscard]] int ReadError() const { return readError_; }

 protected:
  int_type underflow() override;

 private:
  // Appends what one read gives to the bytes held; false at the end of the
  // input or on a failed read.
  bool ReadMore();

  int fd_;
  std::vector<char> buffer_;
  int readError_ = 0;
  bool ended_ = false;
};

}  // namespace os
