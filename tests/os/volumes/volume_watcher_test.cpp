#include "os/volumes/volume_watcher.h"

#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "os/volumes/volumes.h"
#include "support/fake_volume_tree.h"

namespace {

using namespace std::chrono_literals;

// A fake tree's table is a regular file, which nothing marks; a missing one
// is nothing at all.
TEST(MountTableWatcherTest, TableThatIsNotTheKernelsIsNotWatched) {
  FakeVolumeTree tree;
  for (const bool missing : {false, true}) {
    if (missing) tree.RemoveMountTable();
    os::MountTableWatcher watcher(tree.Volumes().MountTablePath());
    EXPECT_FALSE(watcher.IsWatching());
    EXPECT_EQ(watcher.Descriptor(), -1);
    tree.AddMount({.mountPoint = "/media/user/CARD"});
    EXPECT_FALSE(watcher.WaitForChange(50ms));
    EXPECT_FALSE(watcher.TakeChanges());
  }
}

// The dialog's tests put the kernel's table into a fake tree with a link.
TEST(MountTableWatcherTest, LinkToTheKernelsTableIsWatched) {
  FakeVolumeTree tree;
  tree.RemoveMountTable();
  std::filesystem::create_symlink("/proc/self/mountinfo", tree.Volumes().MountTablePath());
  os::MountTableWatcher watcher(tree.Volumes().MountTablePath());
  EXPECT_TRUE(watcher.IsWatching());
  EXPECT_GE(watcher.Descriptor(), 0);
  EXPECT_FALSE(watcher.TakeChanges()) << "changes before the watch count as seen";
}

// What the child process of the real-kernel test reports through its exit
// status.
constexpr int kPassed = 0;
constexpr int kNotPermitted = 77;

int Fail(const char* step) {
  std::fprintf(stderr, "failed: %s\n", step);
  return 1;
}

// Runs in a child process that has a mount namespace of its own, so that its
// mounts neither need nor touch the machine's: mounts a tmpfs on a folder
// named with a space, a tab, a line break and Japanese text, then unmounts
// it.  The child is single-threaded, as a new user namespace requires.
int WatchOwnMountsInPrivateNamespace(const std::string& base) {
  // Without the right to mount, a user namespace of its own gives it.
  if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kNotPermitted;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kNotPermitted;

  // "SD カード<tab>2<line break>b"
  const std::string folder = base + "/SD \xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89\t2\nb";
  std::error_code error;
  std::filesystem::create_directory(folder, error);
  if (error) return Fail("create folder");

  const os::Volumes volumes("/");
  os::MountTableWatcher watcher(volumes.MountTablePath());
  if (!watcher.IsWatching()) return Fail("watch /proc/self/mountinfo");
  if (watcher.WaitForChange(0ms)) return Fail("change seen before any mount");

  if (::mount("sonvexa", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return kNotPermitted;
  if (!watcher.WaitForChange(5s)) return Fail("mount not seen");
  if (watcher.WaitForChange(0ms)) return Fail("one mount seen twice");

  // The kernel escapes the space, the tab and the line break; libmount gives
  // them back.
  const std::u16string root = os::Utf8ToUtf16(folder + "/");
  const auto listed = volumes.List();
  if (!listed) return Fail("mount table unreadable");
  const auto found = std::ranges::find(*listed, root, &os::MountedVolume::root);
  if (found == listed->end()) return Fail("mount point not listed with its own name");
  if (found->type != os::DriveType::NotBlockDevice) return Fail("tmpfs not a memory file system");

  // As an event loop sees it: the descriptor is readable until the change
  // is taken.
  if (::umount(folder.c_str()) != 0) return Fail("umount");
  pollfd readable{.fd = watcher.Descriptor(), .events = POLLIN, .revents = 0};
  if (::poll(&readable, 1, 5000) != 1) return Fail("unmount not seen");
  if (::poll(&readable, 1, 0) != 1) return Fail("descriptor quiet before the change is taken");
  if (!watcher.TakeChanges()) return Fail("unmount not taken");
  if (::poll(&readable, 1, 0) != 0) return Fail("descriptor still readable once the change is taken");
  return kPassed;
}

TEST(MountTableWatcherTest, KernelMarksEveryMountAndUnmount) {
  std::string base = (std::filesystem::temp_directory_path() / "sonvexa-watch-XXXXXX").string();
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(WatchOwnMountsInPrivateNamespace(base));
  int status = 0;
  const bool waited = child != -1 && ::waitpid(child, &status, 0) == child;
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);  // the mount died with the child's namespace
  ASSERT_TRUE(waited);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNotPermitted) {
    GTEST_SKIP() << "no permission for a private mount namespace and a tmpfs mount";
  }
  EXPECT_EQ(WEXITSTATUS(status), kPassed) << "see the child's message above";
}

}  // namespace
