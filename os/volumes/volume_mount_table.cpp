/*
 * Reads the kernel's mount and swap tables through libmount into plain structs. ReadMountTable
 * fails as a whole when the table cannot be read, while ReadSwapTable treats an unreadable table
 * as no swap.
 */
#include "os/volumes/volume_mount_table.h"

#include <libmount/libmount.h>
#include <sys/sysmacros.h>

#include <memory>

namespace os {
namespace {

struct TableDeleter {
  void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
using Table = std::unique_ptr<libmnt_table, TableDeleter>;

struct IteratorDeleter {
  void operator()(libmnt_iter* iterator) const { mnt_free_iter(iterator); }
};

// Fields that libmount leaves unset become empty strings.
std::string Text(const char* field) { return field != nullptr ? field : std::string(); }

// Calls visit for each entry of table, in order.
template <typename Visit>
void ForEachEntry(libmnt_table* table, Visit visit) {
  const std::unique_ptr<libmnt_iter, IteratorDeleter> iterator(mnt_new_iter(MNT_ITER_FORWARD));
  if (!iterator) return;
  libmnt_fs* entry = nullptr;
  while (mnt_table_next_fs(table, iterator.get(), &entry) == 0) visit(entry);
}

}  // namespace

std::optional<std::vector<MountEntry>> ReadMountTable(const std::filesystem::path& mountInfo) {
  const Table table(mnt_new_table());
  // No value, rather than an empty list, so callers can tell an unreadable table from one with no
  // mounts.
  if (!table || mnt_table_parse_file(table.get(), mountInfo.c_str()) != 0) return std::nullopt;
  std::vector<MountEntry> mounts;
  ForEachEntry(table.get(), [&](libmnt_fs* entry) {
    // Entries without a mount point are left out.
    if (mnt_fs_get_target(entry) == nullptr) return;
    // ClassifyMount treats a major number of 0 as no device number and falls back to the source
    // path.
    const dev_t device = mnt_fs_get_devno(entry);
    mounts.push_back({.major = major(device),
                      .minor = minor(device),
                      .fsRoot = Text(mnt_fs_get_root(entry)),
                      .mountPoint = Text(mnt_fs_get_target(entry)),
                      .fsType = Text(mnt_fs_get_fstype(entry)),
                      .source = Text(mnt_fs_get_source(entry))});
  });
  return mounts;
}

std::vector<SwapArea> ReadSwapTable(const std::filesystem::path& swaps) {
  std::vector<SwapArea> areas;
  const Table table(mnt_new_table());
  // An unreadable swap table gives the same empty list as a system without swap.
  if (!table || mnt_table_parse_swaps(table.get(), swaps.c_str()) != 0) return areas;
  ForEachEntry(table.get(), [&](libmnt_fs* entry) {
    if (mnt_fs_get_source(entry) == nullptr) return;
    areas.push_back({.name = mnt_fs_get_source(entry),
                     .partition = Text(mnt_fs_get_swaptype(entry)) == "partition"});
  });
  return areas;
}

}  // namespace os
