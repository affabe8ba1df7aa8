// Replacing a file whole: the target changes only at the commit, in one
// step, and no temporary file is ever left behind.
#include "os/files/replacement_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/memory_limit.h"
#include "support/ordinary_user.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class ReplacementFileTest : public testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(ReplacementFileTest, NewFileAppearsAtTheCommit) {
  const std::string path = folder_.File("usersound.dat");
  ReplacementFile file;
  ASSERT_TRUE(file.Open(path));
  file.Stream() << "new sound";
  EXPECT_FALSE(fs::exists(path));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFile(path), "new sound");
  EXPECT_EQ(folder_.Entries(), Names{"usersound.dat"});
}

TEST_F(ReplacementFileTest, ExistingFileKeepsItsContentUntilTheCommit) {
  const std::string path = folder_.File("usersound.dat");
  WriteFile(path, "old sound, longer than the new one");
  ReplacementFile file;
  ASSERT_TRUE(file.Open(path));
  file.Stream() << "new sound";
  EXPECT_EQ(ReadFile(path), "old sound, longer than the new one");
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFile(path), "new sound");
  EXPECT_EQ(folder_.Entries(), Names{"usersound.dat"});
}

TEST_F(ReplacementFileTest, ReplacementNotCommittedLeavesNothingBehind) {
  const std::string kept = folder_.File("usersound.dat");
  WriteFile(kept, "old sound");
  {
    ReplacementFile file;
    ASSERT_TRUE(file.Open(kept));
    file.Stream() << "never committed";
  }
  {
    ReplacementFile file;
    ASSERT_TRUE(file.Open(folder_.File("opening.dat")));
    file.Stream() << "never committed";
  }
  EXPECT_EQ(ReadFile(kept), "old sound");
  EXPECT_EQ(folder_.Entries(), Names{"usersound.dat"});
}

// A write past the file-size limit fails as on a full card: the stream fails
// at once, the commit fails, and the old file is all that is left.
TEST_F(ReplacementFileTest, FailedWriteKeepsTheOldFile) {
  const std::string path = folder_.File("usersound.dat");
  WriteFile(path, "old sound");
  const auto replace = [&] {
    if (!LimitFileSize(1000)) std::_Exit(2);
    ReplacementFile file;
    if (!file.Open(path)) std::_Exit(3);
    file.Stream() << std::string(2000, 'x');
    const bool failedAtOnce = !file.Stream();
    std::_Exit(failedAtOnce && !file.Commit() ? 0 : 1);
  };
  EXPECT_EXIT(replace(), testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(path), "old sound");
  EXPECT_EQ(folder_.Entries(), Names{"usersound.dat"});
}

// A folder that its owner may write and enter but not list (mode 0300)
// cannot be opened to sync its entries; the replacement, whose data are on
// the disk, succeeds all the same.
TEST_F(ReplacementFileTest, FolderThatCannotBeListedStillTakesTheReplacement) {
  const fs::path card = folder_.path() / "card";
  fs::create_directory(card);
  const std::string path = (card / "usersound.dat").string();
  WriteFile(path, "old sound");
  for (const fs::path& made : {folder_.path(), card, fs::path(path)}) {
    ASSERT_TRUE(HandToOrdinaryUser(made));
  }
  fs::permissions(card, fs::perms::owner_write | fs::perms::owner_exec);
  const auto replace = [&] {
    if (!BecomeOrdinaryUser()) std::_Exit(2);
    ReplacementFile file;
    if (!file.Open(path)) std::_Exit(3);
    file.Stream() << "new sound";
    std::_Exit(file.Commit() ? 0 : 1);
  };
  EXPECT_EXIT(replace(), testing::ExitedWithCode(0), "");
  fs::permissions(card, fs::perms::owner_all);
  EXPECT_EQ(ReadFile(path), "new sound");
  EXPECT_EQ(std::distance(fs::directory_iterator(card), fs::directory_iterator()), 1);
}

// Paths that cannot be created or replaced at all.  Each is tried by the
// owner of the folder as an ordinary user, so that permissions count also
// when the tests run as root.
struct RefusedCase {
  const char* label;
  const char* name;                              // in the folder
  std::function<void(const fs::path&)> prepare;  // makes the folder's content
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.label; }

class ReplacementFileRefusalTest : public testing::TestWithParam<RefusedCase> {
 protected:
  TempFolder folder_;
};

TEST_P(ReplacementFileRefusalTest, OpenFailsAndChangesNothing) {
  const fs::path root = folder_.path();
  GetParam().prepare(root);
  std::vector<fs::path> made;
  for (const auto& entry : fs::recursive_directory_iterator(root)) made.push_back(entry.path());
  ASSERT_TRUE(HandToOrdinaryUser(root));
  for (const fs::path& path : made) ASSERT_TRUE(HandToOrdinaryUser(path));
  const std::string path = (root / GetParam().name).string();

  const auto open = [&] {
    if (!BecomeOrdinaryUser()) std::_Exit(2);
    ReplacementFile file;
    std::_Exit(file.Open(path) ? 1 : 0);
  };
  EXPECT_EXIT(open(), testing::ExitedWithCode(0), "");
  std::vector<fs::path> after;
  for (const auto& entry : fs::recursive_directory_iterator(root)) after.push_back(entry.path());
  EXPECT_EQ(after.size(), made.size());
}

void Nothing(const fs::path&) {}

INSTANTIATE_TEST_SUITE_P(
    Paths, ReplacementFileRefusalTest,
    testing::Values(
        RefusedCase{"MissingFolder", "missing/usersound.dat", Nothing},
        RefusedCase{"NameOfAFolder", "usersound.dat",
                    [](const fs::path& root) { fs::create_directory(root / "usersound.dat"); }},
        RefusedCase{"TrailingSlash", "usersound.dat/", Nothing},
        RefusedCase{"ReadOnlyFile", "usersound.dat",
                    [](const fs::path& root) {
                      WriteFile((root / "usersound.dat").string(), "old sound");
                      fs::permissions(root / "usersound.dat", fs::perms::owner_read);
                    }},
        RefusedCase{"ReadOnlyFolder", "card/usersound.dat",
                    [](const fs::path& root) {
                      fs::create_directory(root / "card");
                      fs::permissions(root / "card",
                                      fs::perms::owner_read | fs::perms::owner_exec);
                    }}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.label); });

}  // namespace
