#include "os/files/read_back.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace os {
namespace {

// Memory for the comparison, whatever the file's size.
constexpr std::size_t kBlockBytes = 64 * 1024;

std::string Hex(std::uint8_t byte) {
  char text[5];
  std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(byte));
  return text;
}

// Reads up to `size` bytes at `offset`, resuming after interruptions and
// short reads: the count read (less only at the end of the file), or -1
// with errno set.
ssize_t ReadAt(int fd, std::uint8_t* data, std::size_t size, off_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t read = ::pread(fd, data + got, size - got, offset + static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return -1;
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

std::string CompareWithDisk(int fd, std::span<const std::uint8_t> written) {
  // A file system without a page cache of its own (tmpfs), or one that
  // cannot drop it, answers from what it holds: still what it would give
  // the device's reader.
  static_cast<void>(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED));
  std::vector<std::uint8_t> block(std::min(kBlockBytes, written.size() + 1));
  std::size_t offset = 0;
  while (true) {
    // One byte more than is left: the end of the file must come right
    // after the bytes written.
    const std::size_t wanted = std::min(block.size(), written.size() - offset + 1);
    const ssize_t got = ReadAt(fd, block.data(), wanted, static_cast<off_t>(offset));
    if (got < 0) return std::strerror(errno);
    const std::span<const std::uint8_t> expected =
        written.subspan(offset, std::min(static_cast<std::size_t>(got), written.size() - offset));
    const auto [left, right] = std::ranges::mismatch(expected, std::span(block.data(), expected.size()));
    if (left != expected.end()) {
      const std::size_t at = offset + static_cast<std::size_t>(left - expected.begin());
      return "byte " + std::to_string(at) + " reads " + Hex(*right) + ", " + Hex(*left) +
             " was written";
    }
    offset += expected.size();
    if (static_cast<std::size_t>(got) > expected.size()) {
      return "the file is longer than the " + std::to_string(written.size()) + " bytes written";
    }
    if (static_cast<std::size_t>(got) < wanted) break;
  }
  if (offset < written.size()) {
    return "the file ends after " + std::to_string(offset) + " of the " +
           std::to_string(written.size()) + " bytes written";
  }
  return {};
}

}  // namespace os
