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

// The roots of the listed volumes that hold the system.
std::vector<std::u16string> SystemRoots(const FakeVolumeTree& tree) {
  std::vector<std::u16string> roots;
  const auto volumes = tree.Volumes().List();
  if (!volumes) return roots;
  for (const auto& volume : *volumes) {
    if (volume.holdsSystem) roots.push_back(volume.root);
  }
  return roots;
}

// A single-board computer booted from its SD card: the firmware partition at
// /boot/firmware, the system at /, both on the card's slot, which is
// removable media; the desktop mounted the firmware partition a second time
// under /media.  A card in a USB reader is the one card to write to.
TEST(VolumesTest, SystemOnAnSdCardHoldsTheSystemInEveryMount) {
  FakeVolumeTree tree;
  tree.AddDisk("mmcblk0", "179:0", Kind::SdSlot);
  tree.AddPartition("mmcblk0", "mmcblk0p1", "179:1");
  tree.AddPartition("mmcblk0", "mmcblk0p2", "179:2");
  tree.AddMount({.mountPoint = "/", .device = "179:2", .fsType = "ext4", .source = "/dev/mmcblk0p2"});
  tree.AddMount({.mountPoint = "/boot/firmware", .device = "179:1", .source = "/dev/mmcblk0p1"});
  tree.AddMount({.mountPoint = "/media/user/bootfs", .device = "179:1", .source = "/dev/mmcblk0p1"});
  tree.AddMount({.mountPoint = "/tmp", .device = "0:30", .fsType = "tmpfs", .source = "tmpfs"});
  tree.AddDisk("sda", "8:0", Kind::UsbCardReader);
  tree.AddPartition("sda", "sda1", "8:1");
  tree.AddMount({.mountPoint = "/media/user/SD CARD", .device = "8:1", .source = "/dev/sda1"});

  const auto volumes = tree.Volumes().List();
  ASSERT_TRUE(volumes.has_value());
  ASSERT_EQ(volumes->size(), 5u);
  EXPECT_EQ((*volumes)[0].root, tree.RootTextOf("/"));
  EXPECT_EQ((*volumes)[0].type, DriveType::Removable);
  EXPECT_EQ(SystemRoots(tree), (std::vector<std::u16string>{
                                   tree.RootTextOf("/"), tree.RootTextOf("/boot/firmware"),
                                   tree.RootTextOf("/media/user/bootfs")}));
}

// /boot, /boot/efi, /usr, /var, /home and the user's home folder, each on a
// USB disk of its own (a live USB system, a home on a stick).
TEST(VolumesTest, EverySystemFolderAndTheHomeFolderHoldTheSystem) {
  const std::vector<std::string> folders{"/boot", "/boot/efi", "/usr", "/var", "/home",
                                         FakeVolumeTree::kHomeFolder};
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    FakeVolumeTree tree;
    tree.AddDisk("sdb", "8:16", Kind::UsbCardReader);
    tree.AddPartition("sdb", "sdb1", "8:17");
    tree.AddMount({.mountPoint = folder, .device = "8:17", .source = "/dev/sdb1"});
    tree.AddDisk("sdc", "8:32", Kind::UsbCardReader);
    tree.AddPartition("sdc", "sdc1", "8:33");
    tree.AddMount({.mountPoint = "/media/user/CARD", .device = "8:33", .source = "/dev/sdc1"});
    EXPECT_EQ(SystemRoots(tree), std::vector<std::u16string>{tree.RootTextOf(folder)});
  }
}

// What holds a folder is the mount at it or at the nearest folder above it,
// not one whose name merely begins the same, nor one below it.
TEST(VolumesTest, MountsBesideOrBelowTheHomeFolderHoldNoSystem) {
  FakeVolumeTree tree;
  tree.AddDisk("sdb", "8:16", Kind::UsbCardReader);
  tree.AddPartition("sdb", "sdb1", "8:17");
  tree.AddMount({.mountPoint = "/home/us", .device = "8:17", .source = "/dev/sdb1"});
  tree.AddDisk("sdc", "8:32", Kind::UsbCardReader);
  tree.AddPartition("sdc", "sdc1", "8:33");
  tree.AddMount({.mountPoint = "/home/user/music", .device = "8:33", .source = "/dev/sdc1"});
  tree.AddDisk("sdd", "8:48", Kind::UsbCardReader);
  tree.AddPartition("sdd", "sdd1", "8:49");
  tree.AddMount({.mountPoint = "/home", .device = "8:49", .source = "/dev/sdd1"});
  // "/home/us" is no folder above "/home/user"; "/home" is.
  EXPECT_EQ(SystemRoots(tree), std::vector<std::u16string>{tree.RootTextOf("/home")});
}

TEST(VolumesTest, AVolumeWithASwapFileOrASwapPartitionHoldsTheSystem) {
  FakeVolumeTree tree;
  tree.AddDisk("sdb", "8:16", Kind::UsbCardReader);
  tree.AddPartition("sdb", "sdb1", "8:17");
  tree.AddPartition("sdb", "sdb2", "8:18");
  tree.AddMount({.mountPoint = "/media/user/SWAP CARD", .device = "8:17", .source = "/dev/sdb1"});
  // A partition serving as swap cannot be mounted; a table that says so
  // anyway still marks it.
  tree.AddMount({.mountPoint = "/media/user/swap part", .device = "8:18", .source = "/dev/sdb2"});
  tree.AddDisk("sdc", "8:32", Kind::UsbCardReader);
  tree.AddPartition("sdc", "sdc1", "8:33");
  tree.AddMount({.mountPoint = "/media/user/CARD", .device = "8:33", .source = "/dev/sdc1"});
  tree.SetSwaps({"/media/user/SWAP\\040CARD/swapfile\tfile\t\t1048572\t\t0\t\t-2",
                 "/dev/sdb2                               partition\t1048572\t\t0\t\t-3"});
  EXPECT_EQ(SystemRoots(tree), (std::vector<std::u16string>{
                                   tree.RootTextOf("/media/user/SWAP CARD"),
                                   tree.RootTextOf("/media/user/swap part")}));
}

TEST(VolumesTest, WithoutSwapTableOrSystemMountsNothingHoldsTheSystem) {
  FakeVolumeTree tree;
  tree.AddDisk("sdb", "8:16", Kind::UsbCardReader);
  tree.AddPartition("sdb", "sdb1", "8:17");
  tree.AddMount({.mountPoint = "/media/user/CARD", .device = "8:17", .source = "/dev/sdb1"});
  EXPECT_TRUE(SystemRoots(tree).empty());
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
