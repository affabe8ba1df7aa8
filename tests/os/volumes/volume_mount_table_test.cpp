#include "os/volumes/volume_mount_table.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/fake_volume_tree.h"

namespace {

// The mounts of a table made of lines, each as given.
std::vector<os::MountEntry> MountsOf(const std::vector<std::string>& lines) {
  FakeVolumeTree tree;
  for (const std::string& line : lines) tree.AddMountLine(line);
  const auto mounts = os::ReadMountTable(tree.Volumes().MountTablePath());
  EXPECT_TRUE(mounts.has_value());
  return mounts.value_or(std::vector<os::MountEntry>{});
}

struct EscapeCase {
  const char* label;
  std::string field;  // the mount point as the table writes it
  std::string decoded;
};

void PrintTo(const EscapeCase& row, std::ostream* out) { *out << row.label; }

class MountPointEscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(MountPointEscapeTest, Decodes) {
  const auto mounts = MountsOf({"40 1 8:17 / " + GetParam().field + " rw - vfat /dev/sdb1 rw"});
  ASSERT_EQ(mounts.size(), 1u);
  EXPECT_EQ(mounts[0].mountPoint, GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MountPointEscapeTest,
    testing::Values(
        EscapeCase{"Plain", "/media/user/CARD", "/media/user/CARD"},
        EscapeCase{"Space", "/media/user/SD\\040CARD", "/media/user/SD CARD"},
        EscapeCase{"TabAndLineBreak", "/mnt/a\\011b\\012c", "/mnt/a\tb\nc"},
        EscapeCase{"Backslash", "/mnt/a\\134b", "/mnt/a\\b"},
        EscapeCase{"Hash", "/mnt/\\043tag", "/mnt/#tag"},
        EscapeCase{"EscapeAtEnd", "/mnt/x\\040", "/mnt/x "},
        EscapeCase{"JapaneseAsIs", "/media/user/\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89",
                   "/media/user/\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89"},
        EscapeCase{"EscapedUtf8Bytes", "/m/\\343\\202\\253", "/m/\xE3\x82\xAB"},
        EscapeCase{"TooFewDigits", "/mnt/a\\04", "/mnt/a\\04"},
        EscapeCase{"NotOctal", "/mnt/a\\089b", "/mnt/a\\089b"},
        EscapeCase{"LoneBackslashAtEnd", "/mnt/a\\", "/mnt/a\\"}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.label); });

TEST(ReadMountTableTest, ReadsTheFieldsOfEveryMount) {
  const auto mounts = MountsOf({
      "22 28 0:21 / /proc rw,relatime - proc proc rw",
      "28 1 254:0 / / rw,relatime shared:1 master:3 - ext4 /dev/vda rw,discard",
      "61 28 8:17 / /media/user/SD\\040\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89 rw,nosuid shared:40 - "
      "vfat /dev/sdb1 rw,uid=1000",
      "70 28 0:52 /photos /srv/photos rw - nfs4 server:/export\\040all rw",
  });
  ASSERT_EQ(mounts.size(), 4u);

  EXPECT_EQ(mounts[0].mountPoint, "/proc");
  EXPECT_EQ(mounts[0].fsType, "proc");
  EXPECT_EQ(mounts[0].major, 0u);

  EXPECT_EQ(mounts[1].major, 254u);
  EXPECT_EQ(mounts[1].minor, 0u);
  EXPECT_EQ(mounts[1].fsType, "ext4") << "optional fields come before the separator";
  EXPECT_EQ(mounts[1].source, "/dev/vda");

  EXPECT_EQ(mounts[2].mountPoint, "/media/user/SD \xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89");
  EXPECT_EQ(mounts[2].major, 8u);
  EXPECT_EQ(mounts[2].minor, 17u);
  EXPECT_EQ(mounts[2].fsRoot, "/");

  EXPECT_EQ(mounts[3].fsRoot, "/photos");
  EXPECT_EQ(mounts[3].source, "server:/export all");
}

TEST(ReadMountTableTest, SkipsLinesThatAreNoMounts) {
  const auto mounts = MountsOf({
      "20 1 8:2 / / rw - ext4 /dev/sda2 rw",
      "",
      "garbage",
      "30 28 8:1 / /no-separator rw shared:1 vfat /dev/sda1 rw",
      "31 28 8:x / /bad-device rw - vfat /dev/sda1 rw",
      "33 28 8:2 / /good rw - vfat /dev/sda2 rw",
  });
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[0].mountPoint, "/");
  EXPECT_EQ(mounts[1].mountPoint, "/good");
  EXPECT_EQ(mounts[1].source, "/dev/sda2");
}

TEST(ReadMountTableTest, MissingTableIsNone) {
  FakeVolumeTree tree;
  tree.RemoveMountTable();
  EXPECT_FALSE(os::ReadMountTable(tree.Volumes().MountTablePath()).has_value());
  tree.AddMountLine("");  // an empty table is a table
  const auto empty = os::ReadMountTable(tree.Volumes().MountTablePath());
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(ReadSwapTableTest, GivesEachAreaWithItsKind) {
  FakeVolumeTree tree;
  EXPECT_TRUE(os::ReadSwapTable(tree.Root() / "proc/swaps").empty()) << "no swap table";
  tree.SetSwaps({"/media/user/SWAP\\040CARD/swapfile\tfile\t\t1048572\t\t0\t\t-2",
                 "/dev/sdb2                               partition\t1048572\t\t0\t\t-3"});
  const auto areas = os::ReadSwapTable(tree.Root() / "proc/swaps");
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].name, "/media/user/SWAP CARD/swapfile");
  EXPECT_FALSE(areas[0].partition);
  EXPECT_EQ(areas[1].name, "/dev/sdb2");
  EXPECT_TRUE(areas[1].partition);
}

}  // namespace
