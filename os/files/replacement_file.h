// Writing a file by replacing it whole.
//
// The new content goes into a temporary file in the target's folder; only
// when all of it has been written, flushed to the disk and closed does the
// temporary file take the target's name, in one rename.  Until then the
// target stays exactly as it was, and a replacement that is not committed
// removes its temporary file.  Paths are UTF-8.
#pragma once

#include <memory>
#include <ostream>
#include <string>

class ReplacementFile {
 public:
  ReplacementFile();
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file for `path`.  False when `path` cannot be
  // created or replaced at all: its folder is missing or not writable, it
  // names a folder, or it is a file that may not be written.
  [[nodiscard]] bool Open(const std::string& path);

  // The temporary file's content; each write goes straight to the file, so
  // the stream fails as soon as a write does.  Only valid after Open().
  std::ostream& Stream();

  // Flushes the content to the disk, closes the temporary file, renames it
  // over the target and syncs the folder.  False when any of that failed.
  // Up to the rename, a failure removes the temporary file and leaves the
  // target as it was; when only the folder sync fails the new content is in
  // place but may not survive a sudden removal of the card.
  [[nodiscard]] bool Commit();

 private:
  class FileBuffer;

  void Discard();

  std::string path_;
  std::string temporaryPath_;
  std::unique_ptr<FileBuffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};
