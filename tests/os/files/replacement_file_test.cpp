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
  ASSERT_TRUE(file.Commit(AsBytes("new sound")));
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
  ASSERT_TRUE(file.Commit(AsBytes("new sound")));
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

// The content is read back from the disk before the rename: where it is not
// the content written (here the commit is told of other bytes than went to
// the disk, as a card that changes a byte would show it), the commit fails,
// names the first byte that differs or what is missing, removes the
// temporary file and leaves the old file.  The sound spans several blocks of
// the comparison.
TEST_F(ReplacementFileTest, ContentThatDoesNotReadBackFailsTheCommit) {
  const std::string path = folder_.File("usersound.dat");
  std::string onDisk(200000, '\0');
  for (std::size_t i = 0; i < onDisk.size(); ++i) onDisk[i] = static_cast<char>(i * 7 % 251);
  const auto changedAt = [&](std::size_t at) {
    std::string told = onDisk;
    told[at] = '\xff';
    return told;
  };
  struct Case {
    const char* what;
    std::string told;  // what the commit is told was written
    std::string detail;
  };
  const Case cases[] = {
      {"the first byte", changedAt(0), "byte 0 reads 0x00, 0xff was written"},
      {"a byte in a later block", changedAt(140001), "byte 140001 reads 0x67, 0xff was written"},
      {"the last byte", changedAt(199999), "byte 199999 reads 0xa6, 0xff was written"},
      {"bytes missing at the end", onDisk + "more",
       "the file ends after 200000 of the 200004 bytes written"},
      {"bytes more than written", onDisk.substr(0, 65536),
       "the file is longer than the 65536 bytes written"},
  };
  for (const Case& c : cases) {
    WriteFile(path, "old sound");
    ReplacementFile file;
    ASSERT_TRUE(file.Open(path)) << c.what;
    file.Stream() << onDisk;
    EXPECT_FALSE(file.Commit(AsBytes(c.told))) << c.what;
    EXPECT_TRUE(file.ReadBackFailed()) << c.what;
    EXPECT_EQ(file.Abandon(), path + ": read back: " + c.detail) << c.what;
    EXPECT_EQ(ReadFile(path), "old sound") << c.what;
    EXPECT_EQ(folder_.Entries(), Names{"usersound.dat"}) << c.what;
  }
}

// A replacement's temporary file is locked while it lives: a second
// replacement into the same folder, which removes the leftovers of ended
// saves, leaves it alone, and both complete.
TEST_F(ReplacementFileTest, LivingReplacementKeepsItsTemporaryFileFromAnother) {
  ReplacementFile first;
  ASSERT_TRUE(first.Open(folder_.File("usersound.dat")));
  first.Stream() << "user sound";
  ReplacementFile second;
  ASSERT_TRUE(second.Open(folder_.File("opening.dat")));
  EXPECT_TRUE(second.RemovedLeftovers().empty());
  second.Stream() << "opening sound";
  ASSERT_TRUE(second.Commit(AsBytes("opening sound")));
  ASSERT_TRUE(first.Commit(AsBytes("user sound")));
  EXPECT_EQ(ReadFile(folder_.File("usersound.dat")), "user sound");
  EXPECT_EQ(ReadFile(folder_.File("opening.dat")), "opening sound");
  EXPECT_EQ(folder_.Entries().size(), 2u);
}

// The temporary file of a save that ended without removing it (SIGKILL, a
// power cut) goes at the next replacement into its folder, which says so.
TEST_F(ReplacementFileTest, LeftoverOfAnEndedSaveGoesAtTheNextOpen) {
  const std::string leftover = folder_.File(".sonvexa-0123abcd.tmp");
  WriteFile(leftover, std::string(1000, 'x'));
  ReplacementFile file;
  ASSERT_TRUE(file.Open(folder_.File("usersound.dat")));
  ASSERT_EQ(file.RemovedLeftovers().size(), 1u);
  EXPECT_EQ(file.RemovedLeftovers()[0].path, leftover);
  EXPECT_EQ(file.RemovedLeftovers()[0].bytes, 1000u);
  EXPECT_FALSE(fs::exists(leftover));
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
    const std::string content(2000, 'x');
    file.Stream() << content;
    const bool failedAtOnce = !file.Stream();
    std::_Exit(failedAtOnce && !file.Commit(AsBytes(content)) ? 0 : 1);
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
    std::_Exit(file.Commit(AsBytes("new sound")) ? 0 : 1);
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
