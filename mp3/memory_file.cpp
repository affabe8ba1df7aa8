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

bool CMemoryFile::Write(const void* source, std::uint32_t count) {
  if (position_ > std::numeric_limits<std::uint64_t>::max() - count) return false;
  const std::uint64_t end = position_ + count;
  // Only the part of the write that falls before keep_ is stored.
  const std::uint64_t storedEnd = std::min(end, keep_);
  const std::uint64_t storedLength = GetKeptLength();
  if (storedEnd > storedLength) {
    if (!Reserve(storedEnd)) return false;
    if (position_ > storedLength) {
      std::memset(block_.get() + storedLength, 0,
                  static_cast<std::size_t>(std::min(position_, storedEnd) - storedLength));
    }
  }
  if (end > length_) length_ = end;
  if (storedEnd > position_) {
    std::memcpy(block_.get() + position_, source, static_cast<std::size_t>(storedEnd - position_));
  }
  position_ = end;
  return true;
}
