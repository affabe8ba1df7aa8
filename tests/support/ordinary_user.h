// Running part of a test as an ordinary user, so that the system's
// permission checks apply also when the tests run as root (root may write
// any file).  Meant for a forked child (EXPECT_EXIT): the child drops root
// for good, the test process keeps it.
//
//   ASSERT_TRUE(HandToOrdinaryUser(folder));    // in the test process
//   EXPECT_EXIT({ if (!BecomeOrdinaryUser()) std::_Exit(2); ... }, ...);
#pragma once

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

// The user a root process becomes: "nobody", with its own group.
inline const passwd* OrdinaryUserEntry() { return ::getpwnam("nobody"); }

// Gives `path` to the ordinary user, so that the child may use it as its
// owner would.  Nothing to do when the process is not root.
[[nodiscard]] inline bool HandToOrdinaryUser(const std::filesystem::path& path) {
  if (::geteuid() != 0) return true;
  const passwd* user = OrdinaryUserEntry();
  return user != nullptr && ::lchown(path.c_str(), user->pw_uid, user->pw_gid) == 0;
}

// Makes a root process the ordinary user, without supplementary groups and
// with no way back; a process that is not root stays as it is.  True when the
// process is an ordinary user afterwards.
[[nodiscard]] inline bool BecomeOrdinaryUser() {
  if (::geteuid() == 0) {
    const passwd* user = OrdinaryUserEntry();
    if (user == nullptr || ::setgroups(0, nullptr) != 0 ||
        ::setresgid(user->pw_gid, user->pw_gid, user->pw_gid) != 0 ||
        ::setresuid(user->pw_uid, user->pw_uid, user->pw_uid) != 0) {
      return false;
    }
  }
  return ::geteuid() != 0 && ::getuid() != 0;
}
