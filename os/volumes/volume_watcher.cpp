#include "os/volumes/volume_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace os {

MountTableWatcher::MountTableWatcher(const std::filesystem::path& mountTable)
    : descriptor_(::open(mountTable.c_str(), O_RDONLY | O_CLOEXEC)) {}

MountTableWatcher::~MountTableWatcher() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool MountTableWatcher::WaitForChange(std::chrono::milliseconds timeout) {
  if (descriptor_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd watched{.fd = descriptor_, .events = POLLPRI, .revents = 0};
    const auto waitMs = std::clamp<std::int64_t>(left.count(), 0, INT_MAX);
    const int ready = ::poll(&watched, 1, static_cast<int>(waitMs));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (watched.revents & POLLPRI) != 0;
  }
}

}  // namespace os
