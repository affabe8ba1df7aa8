#include "os/files/temporary_file_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

namespace os {
namespace {

constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The guarded file, read by the handler.  Written only while the signals are
// held back or no handler is installed.
volatile sig_atomic_t g_folderFd = -1;
char g_name[64];
std::array<struct sigaction, kSignals.size()> g_previous;
std::array<bool, kSignals.size()> g_installed;

void RemoveTemporaryFileAndEnd(int signal) {
  if (g_folderFd >= 0) ::unlinkat(g_folderFd, g_name, 0);
  // SA_RESETHAND has put the default action back; the signal raised again is
  // held until this handler returns, and then ends the process.
  ::raise(signal);
}

sigset_t GuardedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

HeldSignals::HeldSignals() {
  const sigset_t set = GuardedSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

HeldSignals::~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

TemporaryFileCleanup::TemporaryFileCleanup(int folderFd, const std::string& name) {
  // A second file at the same time stays unguarded (see the header), and so
  // does a name too long for the buffer (the program's names are short).
  if (g_folderFd >= 0 || name.size() >= sizeof g_name) return;
  std::memcpy(g_name, name.c_str(), name.size() + 1);
  g_folderFd = folderFd;
  guarding_ = true;
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryFileAndEnd;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    g_installed[i] = false;
    // An ignored signal, or one the program handles itself, ends nothing.
    if (::sigaction(kSignals[i], nullptr, &g_previous[i]) != 0 ||
        g_previous[i].sa_handler != SIG_DFL) {
      continue;
    }
    g_installed[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

TemporaryFileCleanup::~TemporaryFileCleanup() {
  if (!guarding_) return;
  const HeldSignals held;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (g_installed[i]) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  }
  g_folderFd = -1;
}

}  // namespace os
