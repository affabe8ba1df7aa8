// Which temporary files a save takes for the leftovers of ended saves: only
// ordinary files named as saves name them, and only those whose lock no one
// holds.
#include "os/files/leftover_temporary_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A 32-bit number becomes eight zero-padded lowercase hex digits, so 0 gives 00000000.
TEST(LeftoverTemporaryFilesTest, NamesAreEightLowercaseHexDigits) {
  EXPECT_EQ(os::TemporaryFileName(0x0123abcd), ".sonvexa-0123abcd.tmp");
  EXPECT_EQ(os::TemporaryFileName(0), ".sonvexa-00000000.tmp");
  EXPECT_TRUE(os::IsTemporaryFileName(os::TemporaryFileName(0xffffffff)));
}

TEST(LeftoverTemporaryFilesTest, OnlyUnlockedOrdinaryFilesOfOurNamesGo) {
  TempFolder folder;
  const fs::path root = folder.path();
  // Stays open until the removal has run, so the exclusive lock is held throughout.
  int lockFd = -1;
  struct Entry {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool goes;
  };
  const auto file = [](const fs::path& path) { WriteFile(path.string(), "12345"); };
  // Only the first entry goes. The others are locked, a link, a folder, a fifo, uppercase hex,
  // seven or nine digits, a non-hex g, a name with a prefix or suffix added, or a foreign name.
  const Entry entries[] = {
      {".sonvexa-0123abcd.tmp", file, true},
      {".sonvexa-89abcdef.tmp",  // a running save's
       [&](const fs::path& path) {
         file(path);
         lockFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
         // LOCK_NB makes flock fail at once instead of waiting.
         ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
       },
       false},
      {".sonvexa-00000000.tmp",
       [](const fs::path& path) { fs::create_symlink("usersound.dat", path); }, false},
      {".sonvexa-11111111.tmp", [](const fs::path& path) { fs::create_directory(path); }, false},
      {".sonvexa-22222222.tmp",
       [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false},
      {".sonvexa-0123ABCD.tmp", file, false},
      {".sonvexa-0123abc.tmp", file, false},
      {".sonvexa-0123abcde.tmp", file, false},
      {".sonvexa-0123abcg.tmp", file, false},
      {"x.sonvexa-0123abcd.tmp", file, false},
      {".sonvexa-0123abcd.tmp~", file, false},
      {"usersound.dat", file, false},
  };
  for (const Entry& entry : entries) entry.make(root / entry.name);

  // The removed paths are built from the string given alongside this descriptor, as
  // removed[0].path shows.
  const int folderFd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folderFd, 0);
  const std::vector<os::RemovedLeftover> removed =
      os::RemoveLeftoverTemporaryFiles(folderFd, root.string());
  ::close(folderFd);
  ::close(lockFd);

  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].path, (root / ".sonvexa-0123abcd.tmp").string());
  // Five is the size of the "12345" that file writes.
  EXPECT_EQ(removed[0].bytes, 5u);
  for (const Entry& entry : entries) {
    // symlink_status checks the entry itself and does not follow a link to its target.
    EXPECT_EQ(fs::exists(fs::symlink_status(root / entry.name)), !entry.goes) << entry.name;
  }
  // The link's target keeps its contents, so the removal did not follow the link.
  EXPECT_EQ(ReadFile((root / "usersound.dat").string()), "12345");
}

}  // namespace
