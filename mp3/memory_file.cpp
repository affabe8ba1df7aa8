#include "mp3/memory_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

CMemoryFile::CMemoryFile() {
  block_.reset(static_cast<std::uint8_t*>(std::calloc(1, 1)));
  if (!block_) throw std::bad_alloc();
  capacity_ = 1;
}

void CMemoryFile::OpenForWrite() {
  position_ = 0;
  length_ = 0;
}

bool CMemoryFile::Reserve(std::uint64_t size) {
  if (size <= capacity_) return true;
  // Doubling keeps the number of moves logarithmic.  The untouched part of a
  // large block costs address space only: the system hands out its pages when
  // they are first written.
  std::uint64_t grown = capacity_ * 2;
  if (grown < size) grown = size;
  for (const std::uint64_t candidate : {grown, size}) {
    if (candidate > std::numeric_limits<std::size_t>::max()) continue;
    void* moved = std::realloc(block_.get(), static_cast<std::size_t>(candidate));
    if (moved != nullptr) {
      (void)block_.release();
      block_.reset(static_cast<std::uint8_t*>(moved));
      capacity_ = candidate;
      return true;
    }
  }
  return false;
}

std::uint64_t CMemoryFile::StoredOffset(std::uint64_t offset) const {
  const std::uint64_t kept = std::min(offset, keep_);
  if (kept <= leaveOutBegin_) return kept;
  return kept - (std::min(kept, leaveOutEnd_) - leaveOutBegin_);
}

std::uint64_t CMemoryFile::GetLeftOutLength() const {
  const std::uint64_t end = std::min(length_, leaveOutEnd_);
  return end > leaveOutBegin_ ? end - leaveOutBegin_ : 0;
}

bool CMemoryFile::Write(const void* source, std::uint32_t count) {
  if (position_ > std::numeric_limits<std::uint64_t>::max() - count) return false;
  const std::uint64_t end = position_ + count;
  // Only the parts of the write that are kept are stored, one after the
  // other: the part before the left-out span and the part after it.
  const std::uint64_t storedFrom = StoredOffset(position_);
  const std::uint64_t storedEnd = StoredOffset(end);
  const std::uint64_t storedLength = GetKeptLength();
  if (storedEnd > storedLength) {
    if (!Reserve(storedEnd)) return false;
    if (storedFrom > storedLength) {
      std::memset(block_.get() + storedLength, 0,
                  static_cast<std::size_t>(storedFrom - storedLength));
    }
  }
  if (end > length_) length_ = end;
  const auto* bytes = static_cast<const std::uint8_t*>(source);
  std::uint64_t stored = storedFrom;
  const auto copy = [&](std::uint64_t from, std::uint64_t to) {
    from = std::max(from, position_);
    to = std::min({to, end, keep_});
    if (to <= from) return;
    std::memcpy(block_.get() + stored, bytes + (from - position_),
                static_cast<std::size_t>(to - from));
    stored += to - from;
  };
  copy(0, leaveOutBegin_ < leaveOutEnd_ ? leaveOutBegin_ : UINT64_MAX);
  if (leaveOutBegin_ < leaveOutEnd_) copy(leaveOutEnd_, UINT64_MAX);
  position_ = end;
  return true;
}
