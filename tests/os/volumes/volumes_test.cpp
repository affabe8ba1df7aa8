#include "os/volumes/volumes.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/fake_volume_tree.h"

namespace {

using os::DriveType;
using Kind = FakeVolumeTree::DiskKind;

// One mount on a fresh tree, and the drive type the layer must see in it.
struct TypeCase {
  const char* label;
  std::optional<Kind> disk;  // none: no block device at all
  bool partitioned;          // mounted through partition 1 rather than the whole disk
  std::string mountDevice;   // as the mount table gives it
  std::string fsType;
  std::string source;
  DriveType expected;
};

void PrintTo(const TypeCase& row, std::ostream* out) { *out << row.label; }

class DriveTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(DriveTypeTest, ClassifiesTheMount) {
  const TypeCase& row = GetParam();
  FakeVolumeTree tree;
  if (row.disk) {
    const std::string name = *row.disk == Kind::RamDisk ? "ram0" : "sdx";
    tree.AddDisk(name, "8:16", *row.disk);
    if (row.partitioned) tree.AddPartition(name, name + "1", "8:17");
  }
  tree.AddMount({.mountPoint = "/mnt/volume", .device = row.mountDevice, .fsType = row.fsType,
                 .source = row.source});

  const auto volumes = tree.Volumes().List();
  ASSERT_TRUE(volumes.has_value());
  ASSERT_EQ(volumes->size(), 1u);
  EXPECT_EQ((*volumes)[0].root, tree.RootTextOf("/mnt/volume"));
  EXPECT_EQ((*volumes)[0].type, row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriveTypeTest,
    testing::Values(
        TypeCase{"InternalDisk", Kind::Internal, true, "8:17", "ext4", "/dev/sdx1", DriveType::Fixed},
        TypeCase{"UsbCardReaderPartition", Kind::UsbCardReader, true, "8:17", "vfat", "/dev/sdx1",
                 DriveType::Removable},
        TypeCase{"UsbCardReaderWholeDisk", Kind::UsbCardReader, false, "8:16", "exfat", "/dev/sdx",
                 DriveType::Removable},
        TypeCase{"UsbDiskWithoutRemovableFlag", Kind::UsbFixedFlag, true, "8:17", "vfat",
                 "/dev/sdx1", DriveType::Removable},
        TypeCase{"SdCardInLaptopSlot", Kind::SdSlot, true, "8:17", "vfat", "/dev/sdx1",
                 DriveType::Removable},
        TypeCase{"SolderedEmmc", Kind::Emmc, true, "8:17", "ext4", "/dev/sdx1", DriveType::Fixed},
        TypeCase{"OpticalDrive", Kind::Optical, false, "8:16", "iso9660", "/dev/sdx",
                 DriveType::CdRom},
        TypeCase{"UsbOpticalDrive", Kind::UsbOptical, false, "8:16", "udf", "/dev/sdx",
                 DriveType::CdRom},
        TypeCase{"LoopOrZram", Kind::Virtual, false, "8:16", "ext4", "/dev/sdx", DriveType::Fixed},
        TypeCase{"RamDisk", Kind::RamDisk, false, "8:16", "ext2", "/dev/ram0", DriveType::RamDisk},
        // btrfs and FUSE mounts carry no device number; the source names the device.
        TypeCase{"NoDeviceNumberUsbSource", Kind::UsbCardReader, true, "0:45", "btrfs", "/dev/sdx1",
                 DriveType::Removable},
        TypeCase{"DeviceUnknownToSysfs", Kind::UsbCardReader, true, "8:99", "vfat", "/dev/nothere",
                 DriveType::NotBlockDevice},
        TypeCase{"NetworkShare", std::nullopt, false, "0:52", "nfs4", "server:/export",
                 DriveType::NotBlockDevice},
        TypeCase{"WindowsShare", std::nullopt, false, "0:53", "cifs", "//server/share",
                 DriveType::NotBlockDevice},
        TypeCase{"MemoryFileSystem", std::nullopt, false, "0:24", "tmpfs", "tmpfs",
                 DriveType::NotBlockDevice}),
    [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.label); });

TEST(VolumesTest, ListsInAscendingOrderOfMountPointWithRootTextsInsideTheTree) {
  FakeVolumeTree tree;
  tree.AddDisk("sda", "8:0", Kind::Internal);
  tree.AddPartition("sda", "sda2", "8:2");
  tree.AddMount({.mountPoint = "/", .device = "8:2", .fsType = "ext4", .source = "/dev/sda2"});
  tree.AddMount({.mountPoint = "/media/user/b", .device = "0:60", .fsType = "tmpfs"});
  tree.AddMount({.mountPoint = "/media/user/a", .device = "0:61", .fsType = "tmpfs"});
  tree.AddMount({.mountPoint = "/media/user/B", .device = "0:62", .fsType = "tmpfs"});

  const auto volumes = tree.Volumes().List();
  ASSERT_TRUE(volumes.has_value());
  std::vector<std::u16string> roots;
  for (const auto& volume : *volumes) roots.push_back(volume.root);
  EXPECT_EQ(roots, (std::vector<std::u16string>{
                       tree.RootTextOf("/"), tree.RootTextOf("/media/user/B"),
                       tree.RootTextOf("/media/user/a"), tree.RootTextOf("/media/user/b")}));
  EXPECT_EQ((*volumes)[0].type, DriveType::Fixed);
}

TEST(VolumesTest, MountPointWithSpacesAndJapaneseGivesAReachableRoot) {
  FakeVolumeTree tree;
  tree.AddDisk("sdb", "8:16", Kind::UsbCardReader);
  tree.AddPartition("sdb", "sdb1", "8:17");
  const std::string mountPoint = "/media/user/SD \xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89 #2";  // "SD カード #2"
  tree.AddMount({.mountPoint = mountPoint, .device = "8:17", .source = "/dev/sdb1"});

  const auto volumes = tree.Volumes().List();
  ASSERT_TRUE(volumes.has_value());
  ASSERT_EQ(volumes->size(), 1u);
  const std::u16string& root = (*volumes)[0].root;
  EXPECT_TRUE(root.ends_with(u"/media/user/SD カード #2/"));
  EXPECT_EQ((*volumes)[0].type, DriveType::Removable);
  EXPECT_TRUE(os::RootExists(root));
  EXPECT_TRUE(os::RootExists(root + u"."));
}

TEST(VolumesTest, OnlyTheMountOnTopOfAMountPointCounts) {
  FakeVolumeTree tree;
  tree.AddDisk("sdb", "8:16", Kind::UsbCardReader);
  tree.AddPartition("sdb", "sdb1", "8:17");
  tree.AddMount({.mountPoint = "/mnt/card", .device = "8:17", .source = "/dev/sdb1"});
  tree.AddMount({.mountPoint = "/mnt/card", .device = "0:70", .fsType = "tmpfs"});

  const auto volumes = tree.Volumes().List();
  ASSERT_TRUE(volumes.has_value());
  ASSERT_EQ(volumes->size(), 1u);
  EXPECT_EQ((*volumes)[0].type, DriveType::NotBlockDevice);
}

TEST(VolumesTest, BindMountsAndMountPointsThatAreNotUtf8AreNoVolumes) {
  FakeVolumeTree tree;
  tree.AddDisk("sdb", "8:16", Kind::UsbCardReader);
  tree.AddPartition("sdb", "sdb1", "8:17");
  tree.AddMount({.mountPoint = "/mnt/card", .device = "8:17", .source = "/dev/sdb1"});
  tree.AddMount({.mountPoint = "/home/user/Pictures", .device = "8:17", .source = "/dev/sdb1",
                 .fsRoot = "/DCIM"});
  tree.AddMountLine("40 1 8:17 / /mnt/\\377card rw - vfat /dev/sdb1 rw");

  const auto volumes = tree.Volumes().List();
  ASSERT_TRUE(volumes.has_value());
  ASSERT_EQ(volumes->size(), 1u);
  EXPECT_EQ((*volumes)[0].root, tree.RootTextOf("/mnt/card"));
}

TEST(VolumesTest, UnreadableMountTableGivesNoList) {
  FakeVolumeTree tree;
  tree.RemoveMountTable();
  EXPECT_FALSE(tree.Volumes().List().has_value());
}

TEST(VolumesTest, RootExistsOnlyForWhatCanBeReached) {
  FakeVolumeTree tree;
  tree.AddMount({.mountPoint = "/media/user/GONE", .reachable = false});
  EXPECT_FALSE(os::RootExists(tree.RootTextOf("/media/user/GONE")));
  EXPECT_FALSE(os::RootExists(u""));
  EXPECT_TRUE(os::RootExists(u"/"));
}

TEST(VolumesTest, RunningSystemReadsTheKernelsMountTable) {
  const os::Volumes runningSystem("/");
  EXPECT_TRUE(runningSystem.List().has_value());
  EXPECT_EQ(runningSystem.MountTablePath(), "/proc/self/mountinfo");
}

}  // namespace
