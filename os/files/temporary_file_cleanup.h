// Undoing what a signal that ends the process would leave behind: the
// temporary file of a save, and a progress line on a terminal.
//
// While a TemporaryFileCleanup or a TerminalLineCleanup lives, SIGINT,
// SIGTERM, SIGHUP and SIGPIPE, where they would end the process (their action
// is the default one), first clear the line and remove the file, then end the
// process as the signal would have.  A signal handler can read nothing but
// static storage, so what it undoes is kept in this file's, the one place of
// the process that holds it: one file and one line are guarded at a time (a
// conversion writes one output and shows one line).  The handler only writes
// to the terminal, unlinks a name and raises the signal again, which is safe
// inside a signal handler.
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
