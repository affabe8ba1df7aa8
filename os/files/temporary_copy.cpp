/*
 * Copies a forward-only input, in 64 KiB chunks, into a file that O_TMPFILE creates without a
 * name, and makes that file reachable through its descriptor's /proc path so readers can open it
 * and seek in it.
 */
#include "os/files/temporary_copy.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace os {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

}  // namespace

TemporaryCopy::TemporaryCopy() = default;
TemporaryCopy::~TemporaryCopy() = default;

std::filesystem::path TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

int TemporaryCopy::CopyFrom(ForwardInputBuffer& input, const std::filesystem::path& folder) {
  // O_TMPFILE: a file in the folder's file system that no name reaches.
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  file_ = std::make_unique<FdStreamBuffer>(fd);

  std::vector<char> chunk(kChunkBytes);
  for (;;) {
    const std::streamsize got =
        input.sgetn(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // End of input and a read error both stop here; the ReadError() returned below tells them
    // apart.
    if (got <= 0) break;
    if (file_->sputn(chunk.data(), got) != got) return file_->WriteError();
  }
  return input.ReadError();
}

std::filesystem::path TemporaryCopy::Path() const {
  // Names the copy only while file_ keeps its descriptor open.
  return "/proc/self/fd/" + std::to_string(file_->Fd());
}

}  // namespace os
