/*
 * Holds read-ahead bytes of a forward-only descriptor in one fixed vector. Peek moves the untaken
 * bytes to the front and reads until enough are held. underflow refills from the front once every
 * byte is taken. ReadMore appends one read, and the first end or failure ends the input for good.
 */
#include "os/files/forward_input_buffer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace os {

ForwardInputBuffer::ForwardInputBuffer(int fd, std::size_t capacity)
    : fd_(fd), buffer_(std::max<std::size_t>(capacity, 1)) {
  setg(buffer_.data(), buffer_.data(), buffer_.data());
}

std::string_view ForwardInputBuffer::Peek(std::size_t size) {
  // Capping at the capacity lets the loop stop, since the bytes held can never exceed the buffer.
  size = std::min(size, buffer_.size());
  if (static_cast<std::size_t>(egptr() - gptr()) < size) {
    // The bytes not yet taken move to the front, to make room behind them.
    const std::size_t held = static_cast<std::size_t>(egptr() - gptr());
    std::memmove(buffer_.data(), gptr(), held);
    setg(buffer_.data(), buffer_.data(), buffer_.data() + held);
    while (static_cast<std::size_t>(egptr() - gptr()) < size && ReadMore()) {
    }
  }
  return {gptr(), std::min(size, static_cast<std::size_t>(egptr() - gptr()))};
}

ForwardInputBuffer::int_type ForwardInputBuffer::underflow() {
  if (gptr() == egptr()) {
    // Rewinding to the front gives the read the whole buffer.
    setg(buffer_.data(), buffer_.data(), buffer_.data());
    ReadMore();
  }
  return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

bool ForwardInputBuffer::ReadMore() {
  char* const end = buffer_.data() + buffer_.size();
  if (ended_ || egptr() == end) return false;
  for (;;) {
    const ssize_t got = ::read(fd_, egptr(), static_cast<std::size_t>(end - egptr()));
    if (got > 0) {
      setg(eback(), gptr(), egptr() + got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) readError_ = errno;
    // End of file (0) and failures alike end the input, so later calls read nothing more.
    ended_ = true;
    return false;
  }
}

}  // namespace os
