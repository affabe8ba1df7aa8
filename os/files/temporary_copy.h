// A copy of what an input that can only be read forward delivers, in an
// unnamed temporary file: for readers that must go back and forth in it.
// The file has no name in any folder, so it disappears with the copy, also
// when the process is killed.
#pragma once

#include <filesystem>
#include <memory>

#include "os/files/fd_stream_buffer.h"
#include "os/files/forward_input_buffer.h"

namespace os {

// The system's folder for temporary files: $TMPDIR, else /tmp.
[[nodiscard]] std::filesystem::path TemporaryFolder();

class TemporaryCopy {
 public:
  TemporaryCopy();
  ~TemporaryCopy();
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;

  // Copies what `input` delivers, to its end, into a new file in `folder`.
  // 0, or the errno of the step that failed: making the file, reading the
  // input (then also the input's ReadError()), writing the copy.
  [[nodiscard]] int CopyFrom(ForwardInputBuffer& input, const std::filesystem::path& folder);

  // A path that names the copy while this object lives ("/proc/self/fd/N"):
  // opened by it, the copy reads as any file.  Only valid after CopyFrom()
  // succeeded.
  [[nodiscard]] std::filesystem::path Path() const;

 private:
  std::unique_ptr<FdStreamBuffer> file_;
};

}  // namespace os
