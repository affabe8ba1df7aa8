// Writing a file by replacing it whole.
//
// The new content goes into a temporary file in the target's folder; only
// when all of it has been written, flushed to the disk, read back from it the
// same and closed does the temporary file take the target's name, in one
// rename.  Until then the target stays exactly as it was, and a replacement
// that is not committed, or that a signal ends (os::TemporaryFileCleanup),
// removes its temporary file.  The temporary file is locked while it lives,
// and a replacement removes the temporary files that ended processes left in
// its folder (os::RemoveLeftoverTemporaryFiles).  A replaced file keeps its permission bits, owner and group where the
// file system holds them and the process may set them; a card's FAT or exFAT
// has none of its own, and that never fails a save.  Paths are byte strings
// (UTF-8 as text).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "os/files/fd_stream_buffer.h"
#include "os/files/leftover_temporary_files.h"
#include "os/files/temporary_file_cleanup.h"

class ReplacementFile {
 public:
  ReplacementFile();
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file for `path`, which must name nothing or an
  // ordinary file (symbolic links are resolved by the caller), after
  // removing the leftovers of ended saves from its folder.  False when
  // `path` cannot be created or replaced: its folder is missing or may not
  // be written, or it is a file that may not be written.
  [[nodiscard]] bool Open(const std::string& path);
  // The leftovers that Open() removed.
  [[nodiscard]] const std::vector<os::RemovedLeftover>& RemovedLeftovers() const {
    return removedLeftovers_;
  }

  // Makes room for `bytes` of content at once, where the file system can:
  // false, with the bytes needed and free in the detail, when they do not
  // fit.  Where the file system cannot reserve room (a card's FAT or exFAT),
  // its free room is compared instead; one that does not report its size is
  // left to the writes.
  [[nodiscard]] bool Reserve(std::uint64_t bytes);

  // The temporary file's content; each write goes straight to the file, so
  // the stream fails as soon as a write does.  Only valid after Open().
  std::ostream& Stream();

  // Flushes the content to the disk, reads it back from there and compares
  // it with `written` (everything that went through Stream(), in order),
  // closes the temporary file, renames it over the target and syncs the
  // folder.  False when any of that failed, except a folder sync that the
  // file system does not offer, and when the folder is no longer where its
  // path leads (its card was unmounted, even lazily, or it was moved).  Up
  // to the rename, a failure removes the temporary file and leaves the
  // target as it was; when only the folder sync fails (an I/O error of the
  // card) the new content is in place but may not survive a sudden removal
  // of the card.
  [[nodiscard]] bool Commit(std::span<const std::uint8_t> written);
  // Whether Commit() failed because the content read back was not the one
  // written, or could not be read.
  [[nodiscard]] bool ReadBackFailed() const { return readBackFailed_; }

  // Gives up: removes the temporary file and says what went wrong, in one
  // line that names the file (empty when nothing did).
  [[nodiscard]] std::string Abandon();

 private:
  [[nodiscard]] bool HoldTemporaryFile(const std::string& name);
  void Discard();
  bool Fail(std::string detail);
  std::string RoomDetail() const;
  bool FolderStillInPlace() const;

  std::string path_;
  std::string name_;           // the target's last component
  std::string temporaryName_;  // in the same folder
  int folderFd_ = -1;
  std::optional<struct stat> replaced_;  // the file replaced, if any
  std::uint64_t reserved_ = 0;
  std::string detail_;
  bool readBackFailed_ = false;
  std::vector<os::RemovedLeftover> removedLeftovers_;
  // The temporary file's lock, held until it is renamed or removed: a
  // descriptor of its own, which outlives the written one's close.
  int lockFd_ = -1;
  std::unique_ptr<os::FdStreamBuffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
  std::unique_ptr<os::TemporaryFileCleanup> cleanup_;
};
