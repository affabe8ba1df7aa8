#include "os/volumes/volume_mount_table.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct EscapeCase {
  const char* label;
  std::string field;
  std::string decoded;
};

void PrintTo(const EscapeCase& row, std::ostream* out) { *out << row.label; }

class DecodeMountFieldTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(DecodeMountFieldTest, Decodes) {
  EXPECT_EQ(os::DecodeMountField(GetParam().field), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeMountFieldTest,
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
        EscapeCase{"AboveByte", "/mnt/\\777", "/mnt/\\777"},
        EscapeCase{"LoneBackslashAtEnd", "/mnt/a\\", "/mnt/a\\"},
        EscapeCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.label); });

TEST(ParseMountInfoTest, ReadsTheFieldsOfEveryMount) {
  const std::string table =
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "28 1 254:0 / / rw,relatime shared:1 master:3 - ext4 /dev/vda rw,discard\n"
      "61 28 8:17 / /media/user/SD\\040\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89 rw,nosuid shared:40 - "
      "vfat /dev/sdb1 rw,uid=1000\n"
      "70 28 0:52 /photos /srv/photos rw - nfs4 server:/export\\040all rw\n";
  const auto mounts = os::ParseMountInfo(table);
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

TEST(ParseMountInfoTest, SkipsLinesThatAreNoMounts) {
  const std::string table =
      "\n"
      "garbage\n"
      "30 28 8:1 / /no-separator rw shared:1 vfat /dev/sda1 rw\n"
      "31 28 8:x / /bad-device rw - vfat /dev/sda1 rw\n"
      "32 28 8:1 / /no-source rw -  vfat\n"
      "33 28 8:2 / /good rw - vfat /dev/sda2";  // no super-block options, no final line break
  const auto mounts = os::ParseMountInfo(table);
  ASSERT_EQ(mounts.size(), 1u);
  EXPECT_EQ(mounts[0].mountPoint, "/good");
  EXPECT_EQ(mounts[0].source, "/dev/sda2");
}

}  // namespace
