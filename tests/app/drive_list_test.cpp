/*
 * Builds fake machines of disks, partitions and mounts, and checks which volumes a DriveList
 * offers and how it tracks them. Enumerate() rebuilds Entries() from the tree each time.
 * CandidatesChanged() says whether the set of offered volumes has changed since then, without
 * touching Entries(). PollForMediaChange() updates the present flag of one entry at a time. Every
 * test enumerates first, so both checks compare against a known list.
 */
#include "app/drive_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_volume_tree.h"

namespace {

using Kind = FakeVolumeTree::DiskKind;

// A machine with an internal system disk and three USB card readers, D with a
// card, E whose card has gone while its mount is still in the table, F with a
// card.
class DriveListTest : public testing::Test {
 protected:
  void SetUp() override {
    tree.AddDisk("sda", "8:0", Kind::Internal);
    tree.AddPartition("sda", "sda2", "8:2");
    tree.AddMount({.mountPoint = "/", .device = "8:2", .fsType = "ext4", .source = "/dev/sda2"});
    AddCardReader("sdd", 48, "/media/user/D", true);
    AddCardReader("sde", 64, "/media/user/E", false);
    AddCardReader("sdf", 80, "/media/user/F", true);
  }

  // The disk takes minor number major16 and its only partition takes major16 + 1, so "sdd", 48
  // gives disk 8:48 and partition 8:49 at sdd1. With withCard false, the mount stays in the table
  // but is unreachable.
  void AddCardReader(const std::string& disk, int major16, const std::string& mountPoint,
                     bool withCard) {
    const std::string partition = "8:" + std::to_string(major16 + 1);
    tree.AddDisk(disk, "8:" + std::to_string(major16), Kind::UsbCardReader);
    tree.AddPartition(disk, disk + "1", partition);
    tree.AddMount({.mountPoint = mountPoint, .device = partition, .source = "/dev/" + disk + "1",
                   .reachable = withCard});
  }

  // Roots are taken from the tree itself, so the expectations do not depend on how a mount point
  // is turned into root text.
  std::vector<DriveEntry> Expected(std::initializer_list<std::pair<const char*, bool>> rows) {
    std::vector<DriveEntry> entries;
    for (const auto& [mountPoint, present] : rows) entries.push_back({tree.RootTextOf(mountPoint), present});
    return entries;
  }

  static void ExpectEntries(const DriveList& list, const std::vector<DriveEntry>& expected) {
    // ASSERT rather than EXPECT, so the loop never indexes past the end of a list that is too
    // short.
    ASSERT_EQ(list.Entries().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(list.Entries()[i].root, expected[i].root) << "entry " << i;
      EXPECT_EQ(list.Entries()[i].present, expected[i].present) << "entry " << i;
    }
  }

  FakeVolumeTree tree;
  // Declared after tree, so the tree exists before the list takes its Volumes(). Mounts added
  // later, in SetUp or in a test, are seen by the next Enumerate().
  DriveList list{tree.Volumes()};
};

TEST_F(DriveListTest, ListsRemovableVolumesWithAndWithoutMediaInOrder) {
  list.Enumerate();
  // E has no card and is still listed, with present false.
  ExpectEntries(list, Expected({{"/media/user/D", true}, {"/media/user/E", false}, {"/media/user/F", true}}));
}

TEST_F(DriveListTest, ListsRamDisksButNoOtherKindOfVolume) {
  tree.AddDisk("ram0", "1:0", Kind::RamDisk);
  tree.AddMount({.mountPoint = "/mnt/ram", .device = "1:0", .fsType = "ext2", .source = "/dev/ram0"});
  tree.AddDisk("sr0", "11:0", Kind::Optical);
  tree.AddMount({.mountPoint = "/media/user/DVD", .device = "11:0", .fsType = "iso9660", .source = "/dev/sr0"});
  tree.AddDisk("sdb", "8:16", Kind::Internal);
  tree.AddPartition("sdb", "sdb1", "8:17");
  tree.AddMount({.mountPoint = "/data", .device = "8:17", .fsType = "ext4", .source = "/dev/sdb1"});
  tree.AddMount({.mountPoint = "/mnt/nas", .device = "0:52", .fsType = "nfs4", .source = "nas:/music"});
  tree.AddMount({.mountPoint = "/tmp", .device = "0:30", .fsType = "tmpfs", .source = "tmpfs"});
  // A reader without a card: a disk of size 0, nothing mounted.
  tree.AddDisk("sdg", "8:96", Kind::UsbCardReader, 0);

  list.Enumerate();
  ExpectEntries(list, Expected({{"/media/user/D", true}, {"/media/user/E", false},
                                {"/media/user/F", true}, {"/mnt/ram", true}}));
}

TEST_F(DriveListTest, NoVolumeIsSkippedForTheLetterItsNameBeginsWith) {
  AddCardReader("sdh", 112, "/media/user/A", true);
  AddCardReader("sdi", 128, "/media/user/CANON", true);
  list.Enumerate();
  // A and CANON were added last yet come first, so the expected order follows the roots, not the
  // order of adding.
  ExpectEntries(list, Expected({{"/media/user/A", true}, {"/media/user/CANON", true},
                                {"/media/user/D", true}, {"/media/user/E", false},
                                {"/media/user/F", true}}));
}

// A computer booted from an SD card (or a live USB stick): "/" and
// "/boot/firmware" are on removable media, and the desktop mounted the
// firmware partition once more.  None of them is offered; the cards are.
TEST_F(DriveListTest, TheSystemIsNeverListedEvenOnRemovableMedia) {
  FakeVolumeTree board;
  board.AddDisk("mmcblk0", "179:0", Kind::SdSlot);
  board.AddPartition("mmcblk0", "mmcblk0p1", "179:1");
  board.AddPartition("mmcblk0", "mmcblk0p2", "179:2");
  board.AddMount({.mountPoint = "/", .device = "179:2", .fsType = "ext4", .source = "/dev/mmcblk0p2"});
  board.AddMount({.mountPoint = "/boot/firmware", .device = "179:1", .source = "/dev/mmcblk0p1"});
  // The firmware partition 179:1 has two mount points, and the second is under /media like a card;
  // it is still left out.
  board.AddMount({.mountPoint = "/media/user/bootfs", .device = "179:1", .source = "/dev/mmcblk0p1"});
  board.AddDisk("sda", "8:0", Kind::UsbCardReader);
  board.AddPartition("sda", "sda1", "8:1");
  board.AddMount({.mountPoint = "/media/user/SD CARD", .device = "8:1", .source = "/dev/sda1"});

  DriveList onBoard(board.Volumes());
  onBoard.Enumerate();
  ASSERT_EQ(onBoard.Entries().size(), 1u);
  EXPECT_EQ(onBoard.Entries()[0].root, board.RootTextOf("/media/user/SD CARD"));
  // Right after Enumerate, nothing differs from what was listed.
  EXPECT_FALSE(onBoard.CandidatesChanged());
}

TEST_F(DriveListTest, CandidatesChangeOnlyWithTheCandidateVolumes) {
  list.Enumerate();
  EXPECT_FALSE(list.CandidatesChanged());
  // Mounts of other things: memory, FUSE, a snap's loop device, a fixed disk.
  tree.AddMount({.mountPoint = "/run/user/1000", .device = "0:40", .fsType = "tmpfs", .source = "tmpfs"});
  tree.AddMount({.mountPoint = "/run/user/1000/doc", .device = "0:41", .fsType = "fuse.portal",
                 .source = "portal"});
  tree.AddDisk("loop3", "7:3", Kind::Virtual);
  tree.AddMount({.mountPoint = "/snap/core22/1380", .device = "7:3", .fsType = "squashfs",
                 .source = "/dev/loop3"});
  tree.AddDisk("sdz", "65:144", Kind::Internal);
  tree.AddPartition("sdz", "sdz1", "65:145");
  tree.AddMount({.mountPoint = "/data", .device = "65:145", .fsType = "ext4", .source = "/dev/sdz1"});
  EXPECT_FALSE(list.CandidatesChanged());
  // A card's media going away is the poll's to see.
  tree.SetReachable("/media/user/D", false);
  // Reachability alone does not count as a candidate change; PollForMediaChange() is the call that
  // notices it.
  EXPECT_FALSE(list.CandidatesChanged());
  // A card mounted, or unmounted.
  AddCardReader("sdg", 96, "/media/user/G", true);
  EXPECT_TRUE(list.CandidatesChanged());
  list.Enumerate();
  EXPECT_FALSE(list.CandidatesChanged());
  tree.RemoveMount("/media/user/E");
  // Removing a mount is a change even though the list is not re-enumerated.
  EXPECT_TRUE(list.CandidatesChanged());
  // The list itself was left as it was.
  EXPECT_EQ(list.Entries().size(), 4u);
}

TEST_F(DriveListTest, EachEnumerationStartsFromNothing) {
  list.Enumerate();
  tree.RemoveMount("/media/user/D");
  list.Enumerate();
  // D, listed before, is gone, so nothing from the earlier run is kept.
  ExpectEntries(list, Expected({{"/media/user/E", false}, {"/media/user/F", true}}));

  tree.RemoveMountTable();
  list.Enumerate();
  // With no mount table at all, the result is an empty list rather than the old one.
  EXPECT_TRUE(list.Entries().empty());
}

TEST_F(DriveListTest, PollReportsNothingWhileNothingChanges) {
  list.Enumerate();
  EXPECT_FALSE(list.PollForMediaChange());
  ExpectEntries(list, Expected({{"/media/user/D", true}, {"/media/user/E", false}, {"/media/user/F", true}}));
}

TEST_F(DriveListTest, PollSeesACardArriveAndStoresIt) {
  list.Enumerate();
  tree.SetReachable("/media/user/E", true);
  EXPECT_TRUE(list.PollForMediaChange());
  ExpectEntries(list, Expected({{"/media/user/D", true}, {"/media/user/E", true}, {"/media/user/F", true}}));
  // The change was stored, so a second poll finds nothing new.
  EXPECT_FALSE(list.PollForMediaChange());
}

TEST_F(DriveListTest, PollStopsAtTheFirstChange) {
  list.Enumerate();
  tree.SetReachable("/media/user/D", false);
  tree.SetReachable("/media/user/F", false);
  // Both D and F changed, but one poll updates only D, the first in list order; F waits for the
  // next poll.
  EXPECT_TRUE(list.PollForMediaChange());
  ExpectEntries(list, Expected({{"/media/user/D", false}, {"/media/user/E", false}, {"/media/user/F", true}}));
  EXPECT_TRUE(list.PollForMediaChange());
  ExpectEntries(list, Expected({{"/media/user/D", false}, {"/media/user/E", false}, {"/media/user/F", false}}));
  EXPECT_FALSE(list.PollForMediaChange());
}

TEST_F(DriveListTest, PollOnAnEmptyListSeesNothing) {
  tree.RemoveMountTable();
  list.Enumerate();
  // With no entries there is nothing to compare, so the poll reports false.
  EXPECT_FALSE(list.PollForMediaChange());
}

}  // namespace
