// Shared helpers of the fuzz targets.
//
// A finding is reported by abort(): libFuzzer then saves the input that broke
// an invariant, just as it saves one that crashed.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// Aborts with `what` when `condition` does not hold.
#define FUZZ_CHECK(condition, what)                                              \
  do {                                                                           \
    if (!(condition)) {                                                          \
      std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, \
                   what);                                                        \
      std::abort();                                                              \
    }                                                                            \
  } while (false)

namespace fuzz {

// A private folder for one fuzzing process, in memory (/dev/shm) where the
// system has it; removed with its contents at exit.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                         : std::filesystem::temp_directory_path();
    std::string pattern = (base / "sonvexa-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // True when the folder holds nothing at all.
  bool Empty() const {
    std::error_code error;
    return std::filesystem::is_empty(path_, error) && !error;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace fuzz
