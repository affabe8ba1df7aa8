// A file that lives in one block of memory, written with file-like
// operations: write at the current position, seek to an absolute offset.
// The contents are the GetLength() bytes that start at GetBuffer(); the
// position plays no part in that.  Offsets and sizes are in bytes.
//
// Invariants: a fresh file has length 0 and its buffer holds one zero byte;
// the length is the end of the furthest write; bytes between the old end and
// a write that starts past it read as zero; the position may lie anywhere,
// also past the end, and only a write moves the end.
//
// A file may keep only its start (KeepOnly): bytes written past that point
// are counted in the length but not stored.  It may also leave out one span
// before that point (LeaveOut): its bytes are counted, not stored, and the
// bytes after it are stored right after those before it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

class CMemoryFile {
 public:
  CMemoryFile();
  virtual ~CMemoryFile() = default;
  CMemoryFile(const CMemoryFile&) = delete;
  CMemoryFile& operator=(const CMemoryFile&) = delete;

  // Position and length back to 0; the memory is kept.
  void OpenForWrite();

  // Writes `count` bytes at the position and advances the position past them,
  // growing the file when they end past its end.  False when the memory for
  // a larger file cannot be had (or the end would lie beyond 2^64 - 1): then
  // nothing has changed.
  [[nodiscard]] bool Write(const void* source, std::uint32_t count);

  void Seek(std::uint64_t offset) { position_ = offset; }

  // From now on, stores only the first `bytes` bytes of the file.
  void KeepOnly(std::uint64_t bytes) { keep_ = bytes; }
  // From now on, stores none of the `count` bytes from offset `begin` on
  // (which lie before the KeepOnly() point).
  void LeaveOut(std::uint64_t begin, std::uint64_t count) {
    leaveOutBegin_ = begin;
    leaveOutEnd_ = count > UINT64_MAX - begin ? UINT64_MAX : begin + count;
  }

  // The first byte of the file; valid until the next write.
  const std::uint8_t* GetBuffer() const { return block_.get(); }
  std::uint64_t GetLength() const { return length_; }
  // The bytes stored from GetBuffer() on: the length, or less after
  // KeepOnly() or LeaveOut().
  std::uint64_t GetKeptLength() const { return StoredOffset(length_); }
  // The bytes of the file that LeaveOut() left out.
  std::uint64_t GetLeftOutLength() const;
  std::uint64_t GetPosition() const { return position_; }

 private:
  struct BlockFreer {
    void operator()(std::uint8_t* block) const { std::free(block); }
  };

  // Where the byte at file offset `offset` is (or would be) stored: the
  // bytes kept before it.
  std::uint64_t StoredOffset(std::uint64_t offset) const;

  // Makes room for at least `size` bytes, keeping the contents.
  [[nodiscard]] bool Reserve(std::uint64_t size);

  std::uint64_t position_ = 0;
  // The block can be larger than the file: growing it a little at each write
  // would copy the whole file every time.  The bytes past the length are not
  // part of the file and are never shown.
  std::unique_ptr<std::uint8_t[], BlockFreer> block_;
  std::uint64_t capacity_ = 0;
  std::uint64_t length_ = 0;
  std::uint64_t keep_ = UINT64_MAX;
  std::uint64_t leaveOutBegin_ = 0;
  std::uint64_t leaveOutEnd_ = 0;
};
