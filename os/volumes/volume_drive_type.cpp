#include "os/volumes/volume_drive_type.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

namespace os {
namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute without its line break; empty when the
// attribute is missing.
std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string value;
  if (!std::getline(in, value)) return {};
  while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
  return value;
}

// The sysfs folder of the block device behind a mount (a disk or a
// partition), or an empty path when there is none.
fs::path BlockDeviceFolder(const fs::path& systemRoot, const MountEntry& mount) {
  std::error_code error;
  if (mount.major != 0) {
    const std::string number = std::to_string(mount.major) + ":" + std::to_string(mount.minor);
    fs::path folder = fs::canonical(systemRoot / "sys/dev/block" / number, error);
    if (!error) return folder;
  }
  // File systems without a device number of their own (btrfs, FUSE over a
  // block device) still name the device node as their source.
  if (mount.source.starts_with("/dev/")) {
    const fs::path node = systemRoot / mount.source.substr(1);
    const fs::path resolved = fs::canonical(node, error);  // follows /dev/disk/by-label/...
    const fs::path name = (error ? node : resolved).filename();
    fs::path folder = fs::canonical(systemRoot / "sys/class/block" / name, error);
    if (!error) return folder;
  }
  return {};
}

bool IsRamDiskName(const std::string& name) {
  return name.size() > 3 && name.starts_with("ram") &&
         std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The card types an MMC host reports: "SD" and "SDcombo" are memory cards in
// a slot; "MMC" is in practice a soldered eMMC disk, and "SDIO" no storage.
bool IsSdMemoryCard(const std::string& cardType) {
  return cardType == "SD" || cardType == "SDcombo";
}

// True when a folder above the disk is a USB device or an SD card.
bool SitsOnRemovableBus(const fs::path& sysFolder, const fs::path& disk) {
  for (fs::path folder = disk.parent_path(); folder != sysFolder && folder.has_relative_path();
       folder = folder.parent_path()) {
    std::error_code error;
    const fs::path subsystem = fs::read_symlink(folder / "subsystem", error);
    if (error) continue;
    if (subsystem.filename() == "usb") return true;
    if (subsystem.filename() == "mmc" && IsSdMemoryCard(ReadAttribute(folder / "type"))) return true;
  }
  return false;
}

}  // namespace

DriveType ClassifyMount(const fs::path& systemRoot, const MountEntry& mount) {
  const fs::path device = BlockDeviceFolder(systemRoot, mount);
  if (device.empty()) return DriveType::NotBlockDevice;
  std::error_code error;
  const fs::path disk = fs::exists(device / "partition", error) ? device.parent_path() : device;

  if (IsRamDiskName(disk.filename().string())) return DriveType::RamDisk;
  // SCSI peripheral type 5: CD or DVD drive, which also says "removable".
  if (ReadAttribute(disk / "device/type") == "5") return DriveType::CdRom;
  if (ReadAttribute(disk / "removable") == "1") return DriveType::Removable;
  const fs::path sysFolder = fs::canonical(systemRoot / "sys", error);
  if (!error && SitsOnRemovableBus(sysFolder, disk)) return DriveType::Removable;
  return DriveType::Fixed;
}

}  // namespace os
