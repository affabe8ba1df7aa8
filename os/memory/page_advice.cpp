/*
 * Rounds a buffer inward to whole pages and hands one madvise advice for them to the kernel; both
 * public calls differ only in that advice.
 */
#include "os/memory/page_advice.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace os {
namespace {

bool AdviseWholePages(void* start, std::size_t bytes, int advice) {
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return false;
  const auto page = static_cast<std::uintptr_t>(pageSize);
  // Start rounds up and end rounds down: with 4096-byte pages, start 0x1010 and 0x3000 bytes give
  // begin 0x2000 and end 0x4000, two pages.
  const auto begin = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes) / page * page;
  // A buffer holding no whole page returns false without calling madvise.
  return end > begin && ::madvise(reinterpret_cast<void*>(begin), end - begin, advice) == 0;
}

}  // namespace

bool AdviseHugePages(void* start, std::size_t bytes) {
  return AdviseWholePages(start, bytes, MADV_HUGEPAGE);
}

bool PreparePagesForWriting(void* start, std::size_t bytes) {
  // Linux 5.14 and later; older kernels refuse the advice with EINVAL.
  return AdviseWholePages(start, bytes, MADV_POPULATE_WRITE);
}

}  // namespace os
