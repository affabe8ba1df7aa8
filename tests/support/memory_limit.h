// Limits for forked test children (EXPECT_EXIT), so that running out of
// memory or disk can be provoked without harming the test process.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <unistd.h>

// Caps the process's address space at what it uses now plus `extraBytes`, so
// that any larger allocation fails.
inline bool LimitAddressSpace(std::uint64_t extraBytes) {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  if (!(statm >> pages)) return false;
  const std::uint64_t limit = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + extraBytes;
  const rlimit cap{limit, limit};
  return ::setrlimit(RLIMIT_AS, &cap) == 0;
}

// Caps the size of any file the process writes at `bytes`; a write past it
// fails with EFBIG instead of raising SIGXFSZ, as on a full disk.
inline bool LimitFileSize(std::uint64_t bytes) {
  if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return false;
  const rlimit cap{bytes, bytes};
  return ::setrlimit(RLIMIT_FSIZE, &cap) == 0;
}
