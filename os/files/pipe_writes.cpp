#include "os/files/pipe_writes.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>

namespace os {

ssize_t WriteWithoutSigpipe(int fd, const void* data, std::size_t size) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t previous;
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous); error != 0) {
    errno = error;
    return -1;
  }
  // One that is pending already was sent from outside and must stay.
  sigset_t pending;
  const bool alreadyPending =
      ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  const ssize_t written = ::write(fd, data, size);
  const int writeError = errno;
  if (written < 0 && writeError == EPIPE && !alreadyPending) {
    // The write raised it for this thread, which takes it before any that
    // came for the process meanwhile.  None is there when SIGPIPE is
    // ignored.
    const timespec noWait{};
    while (::sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
    }
  }
  // Putting back a mask that was in place cannot fail.
  static_cast<void>(::pthread_sigmask(SIG_SETMASK, &previous, nullptr));
  errno = writeError;
  return written;
}

int WriteWithoutWaiting(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
    const int polled = ::poll(&ready, 1, 0);
    if (polled < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if ((ready.revents & POLLNVAL) != 0) return EBADF;
    // A reader gone shows as POLLERR or POLLHUP; the write then says why.
    if ((ready.revents & (POLLOUT | POLLERR | POLLHUP)) == 0) return EAGAIN;
    // A pipe with room takes up to PIPE_BUF bytes without waiting.
    const std::size_t part = std::min<std::size_t>(bytes.size(), PIPE_BUF);
    const ssize_t written = WriteWithoutSigpipe(fd, bytes.data(), part);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace os
