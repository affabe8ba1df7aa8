#include "os/files/temporary_file_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <mutex>

namespace os {
namespace {

// The signals that ask the process to end: those whose default action ends
// it, besides the faults below and SIGKILL.  The real-time ones (SIGRTMIN
// is no constant) come at run time.
constexpr std::array kEndingRequests = {SIGHUP,  SIGINT,    SIGQUIT,   SIGPIPE, SIGALRM,
                                        SIGTERM, SIGUSR1,   SIGUSR2,   SIGPOLL, SIGPROF,
                                        SIGVTALRM, SIGSTKFLT, SIGPWR,  SIGXCPU, SIGXFSZ};
// The faults of a crash, which the faulting code itself causes.  A mask
// cannot hold them back (the kernel then ends the process at once), so they
// are handled but never held.
constexpr std::array kFaults = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// Back to the start of the line and erase it.
constexpr char kClearLine[] = "\r\033[K";

// What the handler undoes.  The file is written only while the signals are
// held back or no handler is installed; whether the line shows, at any time
// (one sig_atomic_t).
volatile sig_atomic_t g_folderFd = -1;
char g_name[64];
volatile sig_atomic_t g_lineFd = -1;
volatile sig_atomic_t g_lineShown = 0;

// The handler is installed while any guard lives.  The count and the guarded
// file and line change under the mutex, with the signals held back.  By
// signal number: the action before the first guard, and whether the
// handler took its place.
std::mutex g_guardsMutex;
int g_guards = 0;
std::array<struct sigaction, NSIG> g_previous;
std::array<bool, NSIG> g_installed;

void UndoAndEnd(int signal) {
  if (g_lineFd >= 0 && g_lineShown != 0) {
    // Nothing is to be done about a failed write here.
    [[maybe_unused]] const ssize_t written = ::write(g_lineFd, kClearLine, sizeof kClearLine - 1);
  }
  if (g_folderFd >= 0) ::unlinkat(g_folderFd, g_name, 0);
  // SA_RESETHAND has put the default action back; the signal raised again is
  // held until this handler returns, and then ends the process as it would
  // have, a fault with its core dump.
  ::raise(signal);
}

sigset_t EndingRequests() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingRequests) sigaddset(&set, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
  return set;
}

sigset_t GuardedSignals() {
  sigset_t set = EndingRequests();
  for (int signal : kFaults) sigaddset(&set, signal);
  return set;
}

// Installs the handler for the first guard.
void AddGuard() {
  if (g_guards++ > 0) return;
  struct sigaction action {};
  action.sa_handler = UndoAndEnd;
  action.sa_flags = SA_RESETHAND;
  // No second signal interrupts the handler.
  action.sa_mask = EndingRequests();
  const sigset_t guarded = GuardedSignals();
  for (int signal = 1; signal < NSIG; ++signal) {
    g_installed[signal] = false;
    // An ignored signal, or one the program handles itself, ends nothing.
    if (sigismember(&guarded, signal) != 1 ||
        ::sigaction(signal, nullptr, &g_previous[signal]) != 0 ||
        g_previous[signal].sa_handler != SIG_DFL) {
      continue;
    }
    g_installed[signal] = ::sigaction(signal, &action, nullptr) == 0;
  }
}

// Puts the previous actions back after the last guard, where the handler is
// still in place (the program may have set an action of its own meanwhile).
void RemoveGuard() {
  if (--g_guards > 0) return;
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current {};
    if (g_installed[signal] && ::sigaction(signal, nullptr, &current) == 0 &&
        current.sa_handler == UndoAndEnd) {
      ::sigaction(signal, &g_previous[signal], nullptr);
    }
  }
}

}  // namespace

HeldSignals::HeldSignals() {
  const sigset_t set = EndingRequests();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

HeldSignals::~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

TemporaryFileCleanup::TemporaryFileCleanup(int folderFd, const std::string& name) {
  const std::lock_guard lock(g_guardsMutex);
  // A second file at the same time stays unguarded (see the header), and so
  // does a name too long for the buffer (the program's names are short).
  if (g_folderFd >= 0 || name.size() >= sizeof g_name) return;
  std::memcpy(g_name, name.c_str(), name.size() + 1);
  g_folderFd = folderFd;
  guarding_ = true;
  AddGuard();
}

TemporaryFileCleanup::~TemporaryFileCleanup() {
  if (!guarding_) return;
  const HeldSignals held;
  const std::lock_guard lock(g_guardsMutex);
  RemoveGuard();
  g_folderFd = -1;
}

TerminalLineCleanup::TerminalLineCleanup(int fd) {
  const HeldSignals held;
  const std::lock_guard lock(g_guardsMutex);
  if (g_lineFd >= 0) return;  // a second line stays unguarded (see the header)
  g_lineShown = 0;
  g_lineFd = fd;
  guarding_ = true;
  AddGuard();
}

TerminalLineCleanup::~TerminalLineCleanup() {
  if (!guarding_) return;
  const HeldSignals held;
  const std::lock_guard lock(g_guardsMutex);
  RemoveGuard();
  g_lineFd = -1;
  g_lineShown = 0;
}

void TerminalLineCleanup::SetShown(bool shown) {
  if (guarding_) g_lineShown = shown ? 1 : 0;
}

}  // namespace os
