// Removing a temporary file when a signal ends the process.
//
// While a TemporaryFileCleanup lives, SIGINT, SIGTERM, SIGHUP and SIGPIPE,
// where they would end the process (their action is the default one), first
// remove its file, then end the process as the signal would have.  The
// handler only unlinks a name kept in static storage and raises the signal
// again, which is safe inside a signal handler.  One file is guarded at a
// time in a process: a conversion writes one output.
#pragma once

#include <csignal>
#include <string>

namespace os {

// Holds back the guarded signals in the calling thread for its lifetime, so
// that a step and its bookkeeping happen together; a signal that came
// meanwhile is delivered when it ends.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

class TemporaryFileCleanup {
 public:
  // Guards the file `name` in the folder open as `folderFd` (both must stay
  // valid while the object lives).  Create the file and the object while
  // HeldSignals holds the signals back.
  TemporaryFileCleanup(int folderFd, const std::string& name);
  // Stops guarding and puts the signals' previous actions back.  A file that
  // is still there is not removed here.
  ~TemporaryFileCleanup();
  TemporaryFileCleanup(const TemporaryFileCleanup&) = delete;
  TemporaryFileCleanup& operator=(const TemporaryFileCleanup&) = delete;

 private:
  bool guarding_ = false;
};

}  // namespace os
