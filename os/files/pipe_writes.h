// Writes to a pipe, FIFO or socket whose reader may be gone, or may not
// read at all.
//
// A write to a pipe or socket that nobody can read any more raises SIGPIPE,
// which ends the process before the write can even fail.  These writes fail
// with EPIPE instead, like any other write, while a SIGPIPE sent to the
// process from outside still takes effect (it is held only during the write,
// and only the signal that the write itself raised is taken back).  They
// report failures as an errno value, as write(2) does.
#pragma once

#include <cstddef>
#include <string_view>
#include <sys/types.h>

namespace os {

// write(2), failing with EPIPE where it would raise SIGPIPE: the bytes
// written, or -1 with errno set.
[[nodiscard]] ssize_t WriteWithoutSigpipe(int fd, const void* data, std::size_t size);

// Writes `bytes` to `fd` as far as that needs no waiting for a reader: 0 when
// all were written, otherwise the errno of the failure, EAGAIN when `fd`
// could not take them at once (a full pipe).  A text of up to PIPE_BUF bytes
// goes in one write, whole or not at all; a longer one in parts of that
// size, and it may stop after one of them.
[[nodiscard]] int WriteWithoutWaiting(int fd, std::string_view bytes);

}  // namespace os
