// Writing the output file by what its path names (os::ResolveOutputPath):
//
//   nothing, an ordinary file   replaced whole (ReplacementFile): the file is
//                               complete and read back the same from its
//                               disk, or as it was, never half written
//   a symbolic link             the link stays; the file at the end of its
//                               chain is written, in that file's own folder
//   a FIFO, character device,   written in place, never replaced nor read
//   socket, "-"                 back: a private null device takes the
//                               content as a dry run
//   a folder, a block device    refused
//
// Every failure leaves a detail: one line that names the file and says why.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "os/files/fd_stream_buffer.h"
#include "os/files/replacement_file.h"

namespace os {

// Where an output goes: `path`, by what it names; "-" is the descriptor
// `standardOutput` (the process's standard output, or the copy of it that
// KeepStandardOutputForContent() made).
struct OutputDestination {
  std::string path;
  int standardOutput = STDOUT_FILENO;
};

// From here on, anything written to standard output (trace lines) goes to
// standard error, so that nothing mixes with the sound; the content goes to
// the returned descriptor, which is what standard output was.  -1 (errno
// set) when standard output is not open.
[[nodiscard]] int KeepStandardOutputForContent();

// With standard error closed (`2>&-`), the next file that the program opens
// would take its number and receive the messages meant for standard error,
// and standard output could not be pointed at it.  Opens /dev/null there
// instead, so that those messages go nowhere, as the user asked.  Call it
// first in main().
void OpenNullWhereStandardErrorIsClosed();

// The same for standard output (`>&-`), where the next file opened would
// receive the trace lines: opens /dev/null there.  Returns whether standard
// output was open, which is no longer to be seen once it is /dev/null.  Call
// it in main() right after OpenNullWhereStandardErrorIsClosed().
[[nodiscard]] bool OpenNullWhereStandardOutputIsClosed();

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  [[nodiscard]] bool Open(const OutputDestination& destination);
  // The leftovers of ended saves that Open() removed from a replaced file's
  // folder (see ReplacementFile).
  [[nodiscard]] std::vector<RemovedLeftover> RemovedLeftovers() const;
  // Room for `bytes` of content, checked at once where the file is replaced.
  [[nodiscard]] bool Reserve(std::uint64_t bytes);
  // Only valid after Open().
  std::ostream& Stream();
  // Completes the file: renames a replacement into place once it reads back
  // as `written` (everything that went through Stream()), or closes the
  // special file.  False when that or an earlier write failed.
  [[nodiscard]] bool Commit(std::span<const std::uint8_t> written);
  // Whether Commit() failed because the replacement did not read back as
  // written (see ReplacementFile::ReadBackFailed).
  [[nodiscard]] bool ReadBackFailed() const;
  // Gives up and says what went wrong (see ReplacementFile::Abandon).
  [[nodiscard]] std::string Abandon();

 private:
  [[nodiscard]] bool OpenInPlace(const std::string& path, int fd);
  bool Fail(std::string detail);

  std::string path_;
  std::string detail_;
  std::unique_ptr<ReplacementFile> replacement_;
  std::unique_ptr<FdStreamBuffer> inPlace_;
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace os
