// Undoing what a signal that ends the process would leave behind: the
// temporary file of a save, and a progress line on a terminal.
//
// While a TemporaryFileCleanup or a TerminalLineCleanup lives, every signal
// that would end the process (its action is the default one, which ends it)
// first clears the line and removes the file, then ends the process as the
// signal would have, with its exit status and core dump.  Those are the
// signals that ask the process to end (HUP, INT, QUIT, PIPE, ALRM, TERM, USR1,
// USR2, POLL, PROF, VTALRM, STKFLT, PWR, XCPU, XFSZ and the real-time ones)
// and the faults of a crash (ILL, TRAP, ABRT, BUS, FPE, SEGV, SYS), which
// still end the process as a crash with its core dump.  A signal that the
// program ignores or handles itself is left alone.  SIGKILL and a sudden
// end of power cannot be caught: the file's lock (leftover_temporary_files.h)
// lets the next save remove it.
//
// A signal handler can read nothing but static storage, so what it undoes is
// kept in this file's, the one place of the process that holds it: one file
// and one line are guarded at a time (a conversion writes one output and
// shows one line).  The handler only writes to the terminal, unlinks a name,
// sets the signal's default action and raises it again, which is safe inside
// a signal handler.
#pragma once

#include <csignal>
#include <string>

namespace os {

// Holds back the guarded signals that come from outside (all but the faults
// of a crash, which no mask can hold) in the calling thread for its
// lifetime, so that a step and its bookkeeping happen together; a signal
// that came meanwhile is delivered when it ends.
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

class TerminalLineCleanup {
 public:
  // Guards the line that the terminal open as `fd` may show (`fd` must stay
  // valid while the object lives); it is cleared with "\r\033[K" when it
  // shows.
  explicit TerminalLineCleanup(int fd);
  // Stops guarding; a line that still shows is not cleared here.
  ~TerminalLineCleanup();
  TerminalLineCleanup(const TerminalLineCleanup&) = delete;
  TerminalLineCleanup& operator=(const TerminalLineCleanup&) = delete;

  // Whether the line shows.  Say so before drawing it and say it no longer
  // does after clearing it: a signal in between then clears an empty line,
  // which does no harm, instead of leaving a drawn one.
  void SetShown(bool shown);

 private:
  bool guarding_ = false;
};

}  // namespace os
