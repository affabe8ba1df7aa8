// What kind of drive holds a mounted file system, judged from sysfs the way
// the kernel describes the block device behind the mount.
#pragma once

#include <filesystem>

#include "os/volumes/volume_mount_table.h"

namespace os {

enum class DriveType {
  NotBlockDevice,  // no block device behind it: network, memory and pseudo file systems
  Fixed,           // an internal disk (also eMMC, loop and device-mapper devices)
  Removable,       // removable media, or a disk on the USB bus or an SD card on the MMC bus
  CdRom,           // an optical drive, wherever it is attached
  RamDisk,         // one of the kernel's RAM disks, /dev/ram0, /dev/ram1, ...
};

// The drive type of a mount.  systemRoot is the folder that stands for "/"
// (the running system's, or a test's fake tree); sysfs is read below it.
DriveType ClassifyMount(const std::filesystem::path& systemRoot, const MountEntry& mount);

}  // namespace os
