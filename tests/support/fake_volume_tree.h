// A fake system root for the volume layer: a temporary folder holding a
// mount table (proc/self/mountinfo), the sysfs entries of the disks behind
// the mounts, and the mount points' folders.  Its Volumes() stand where the
// programs pass the running system's, so a DriveList (or the dialog) given
// them sees only the fake volumes, and their root texts lie inside the tree.
//
//   FakeVolumeTree tree;
//   tree.AddDisk("sdb", "8:16", FakeVolumeTree::DiskKind::UsbCardReader);
//   tree.AddPartition("sdb", "sdb1", "8:17");
//   tree.AddMount({.mountPoint = "/media/user/CARD", .device = "8:17",
//                  .fsType = "vfat", .source = "/dev/sdb1"});
//   tree.RootTextOf("/media/user/CARD")  // tree.Root() + "/media/user/CARD/"
//
// Failures to build the tree throw std::filesystem::filesystem_error.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "os/text/text_encoding.h"
#include "os/volumes/volumes.h"

class FakeVolumeTree {
 public:
  // How a disk is attached, and so what sysfs says about it.
  enum class DiskKind {
    Internal,        // SATA disk: fixed
    UsbCardReader,   // USB reader or stick that says "removable"
    UsbFixedFlag,    // USB disk that does not say "removable"
    SdSlot,          // SD card in a laptop's slot (MMC bus, card type "SD")
    Emmc,            // soldered eMMC (MMC bus, card type "MMC")
    Optical,         // SATA DVD drive: "removable", SCSI type 5
    UsbOptical,      // USB DVD drive
    Virtual,         // loop, zram, device-mapper: fixed
    RamDisk,         // the kernel's RAM disk (name it ram0, ram1, ...)
  };

  struct Mount {
    std::string mountPoint;  // absolute, UTF-8, as the kernel knows it
    std::string device = "0:0";
    std::string fsType = "vfat";
    std::string source = "none";
    bool reachable = true;  // false: no folder in the tree, so the root cannot be reached
    std::string fsRoot = "/";
  };

  // The user's home folder as the fake mount table sees it.
  static constexpr const char* kHomeFolder = "/home/user";

  FakeVolumeTree() : root_(MakeTemporaryFolder()), volumes_(root_, kHomeFolder) {
    WriteMountTable();
  }
  ~FakeVolumeTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  FakeVolumeTree(const FakeVolumeTree&) = delete;
  FakeVolumeTree& operator=(const FakeVolumeTree&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  const os::Volumes& Volumes() const { return volumes_; }

  // A disk in sysfs; sectors is its size in 512-byte units (0: a card
  // reader without a card).
  void AddDisk(const std::string& name, const std::string& devNumber, DiskKind kind,
               std::uint64_t sectors = 1u << 21) {
    const auto disk = DeviceFolderFor(kind) / "block" / name;
    std::filesystem::create_directories(disk);
    if (kind != DiskKind::RamDisk && kind != DiskKind::Virtual) Link(disk / "device", disk.parent_path().parent_path());
    WriteFile(disk / "removable", IsRemovableFlagged(kind) ? "1\n" : "0\n");
    WriteFile(disk / "size", std::to_string(sectors) + "\n");
    RegisterBlockDevice(name, devNumber, disk);
    disks_[name] = disk;
  }

  void AddPartition(const std::string& disk, const std::string& name, const std::string& devNumber) {
    const auto partition = disks_.at(disk) / name;
    std::filesystem::create_directories(partition);
    WriteFile(partition / "partition", "1\n");
    RegisterBlockDevice(name, devNumber, partition);
  }

  // Adds a line to the mount table, escaping the mount point as the kernel
  // does; a reachable mount also gets its folder in the tree.
  void AddMount(const Mount& mount) {
    lines_.push_back(std::to_string(nextMountId_) + " 1 " + mount.device + " " + Escape(mount.fsRoot) +
                     " " + Escape(mount.mountPoint) + " rw,relatime shared:" +
                     std::to_string(nextMountId_) + " - " + mount.fsType + " " + Escape(mount.source) +
                     " rw");
    ++nextMountId_;
    WriteMountTable();
    SetReachable(mount.mountPoint, mount.reachable);
  }

  // Adds a line to the mount table exactly as given.
  void AddMountLine(const std::string& line) {
    lines_.push_back(line);
    WriteMountTable();
  }

  // Drops every line of a mount point (as if unmounted); its folder stays.
  void RemoveMount(const std::string& mountPoint) {
    std::erase_if(lines_, [&](const std::string& line) {
      std::istringstream fields(line);
      std::string field;
      for (int i = 0; i < 5; ++i) fields >> field;  // the fifth field is the mount point
      return field == Escape(mountPoint);
    });
    WriteMountTable();
  }

  // Creates or removes the folder behind a mount point, so that its root can
  // or cannot be reached.
  void SetReachable(const std::string& mountPoint, bool reachable) {
    const auto folder = InTree(mountPoint);
    if (reachable) {
      std::filesystem::create_directories(folder);
    } else {
      std::filesystem::remove_all(folder);
    }
  }

  // Writes the swap table (proc/swaps): a heading, then one line a swap area,
  // each as given ("/dev/sdb2 partition 1048572 0 -2").
  void SetSwaps(const std::vector<std::string>& lines) {
    std::string text = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
    for (const auto& line : lines) text += line + "\n";
    WriteFile(root_ / "proc/swaps", text);
  }

  void RemoveMountTable() { std::filesystem::remove(MountTable()); }

  // The root text the volume layer gives a mount point of this tree.
  std::u16string RootTextOf(const std::string& mountPoint) const {
    std::string path = InTree(mountPoint).string();
    if (!path.ends_with('/')) path += '/';
    return os::Utf8ToUtf16(path);
  }

 private:
  static std::filesystem::path MakeTemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sonvexa-volumes-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      throw std::filesystem::filesystem_error("mkdtemp", pattern,
                                              std::error_code(errno, std::generic_category()));
    }
    return pattern;
  }

  static std::string Escape(const std::string& field) {
    static constexpr char kOctal[] = "01234567";
    std::string out;
    for (const char c : field) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\\' || c == '#') {
        const auto byte = static_cast<unsigned char>(c);
        out += '\\';
        out += kOctal[byte >> 6];
        out += kOctal[(byte >> 3) & 7];
        out += kOctal[byte & 7];
      } else {
        out += c;
      }
    }
    return out;
  }

  static bool IsRemovableFlagged(DiskKind kind) {
    return kind == DiskKind::UsbCardReader || kind == DiskKind::Optical ||
           kind == DiskKind::UsbOptical;
  }

  static void WriteFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      throw std::filesystem::filesystem_error("write", file, std::make_error_code(std::errc::io_error));
    }
  }

  // A relative link, as sysfs has them, so that it resolves inside the tree.
  static void Link(const std::filesystem::path& link, const std::filesystem::path& target) {
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_directory_symlink(target.lexically_relative(link.parent_path()), link);
  }

  std::filesystem::path InTree(const std::string& absolute) const {
    return root_ / std::filesystem::path(absolute).relative_path();
  }

  std::filesystem::path MountTable() const { return root_ / "proc/self/mountinfo"; }

  void WriteMountTable() {
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    WriteFile(MountTable(), text);
  }

  // Marks a folder of the device tree as a device of a bus (disks may share
  // a controller or a hub).
  void MarkBus(const std::filesystem::path& folder, const std::string& bus) {
    if (std::filesystem::is_symlink(folder / "subsystem")) return;
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(root_ / "sys/bus" / bus);
    Link(folder / "subsystem", root_ / "sys/bus" / bus);
  }

  // The device folder that holds a disk's "block" folder, with the bus
  // markings and the type attribute of its kind.
  std::filesystem::path DeviceFolderFor(DiskKind kind) {
    const auto devices = root_ / "sys/devices";
    const std::string n = std::to_string(++nextHost_);
    const auto pci = devices / "pci0000:00";
    MarkBus(pci / "0000:00:14.0", "pci");
    switch (kind) {
      case DiskKind::Internal:
      case DiskKind::Optical: {
        const auto scsi = pci / "0000:00:17.0" / ("ata" + n) / ("host" + n) /
                          ("target" + n + ":0:0") / (n + ":0:0:0");
        MarkBus(scsi, "scsi");
        WriteFile(scsi / "type", kind == DiskKind::Optical ? "5\n" : "0\n");
        return scsi;
      }
      case DiskKind::UsbCardReader:
      case DiskKind::UsbFixedFlag:
      case DiskKind::UsbOptical: {
        const auto hub = pci / "0000:00:14.0" / "usb2";
        const auto port = hub / ("2-" + n);
        const auto interface = port / ("2-" + n + ":1.0");
        MarkBus(hub, "usb");
        MarkBus(port, "usb");
        MarkBus(interface, "usb");
        const auto scsi = interface / ("host" + n) / ("target" + n + ":0:0") / (n + ":0:0:0");
        MarkBus(scsi, "scsi");
        WriteFile(scsi / "type", kind == DiskKind::UsbOptical ? "5\n" : "0\n");
        return scsi;
      }
      case DiskKind::SdSlot:
      case DiskKind::Emmc: {
        const auto card = pci / "0000:00:1c.0" / "0000:02:00.0" / "mmc_host" / ("mmc" + n) /
                          ("mmc" + n + ":aaaa");
        MarkBus(card, "mmc");
        WriteFile(card / "type", kind == DiskKind::SdSlot ? "SD\n" : "MMC\n");
        return card;
      }
      case DiskKind::Virtual:
      case DiskKind::RamDisk:
        return devices / "virtual";
    }
    return devices / "virtual";
  }

  void RegisterBlockDevice(const std::string& name, const std::string& devNumber,
                           const std::filesystem::path& folder) {
    WriteFile(folder / "dev", devNumber + "\n");
    Link(root_ / "sys/dev/block" / devNumber, folder);
    Link(root_ / "sys/class/block" / name, folder);
  }

  std::filesystem::path root_;
  os::Volumes volumes_;
  std::vector<std::string> lines_;
  std::map<std::string, std::filesystem::path> disks_;
  int nextMountId_ = 21;
  int nextHost_ = 0;
};
