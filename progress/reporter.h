// What a running conversion tells its front end: how far its steps have
// come, the decoder's trace lines and the notes for the user.
//
// A Reporter is part of the conversion's request; the conversion calls it on
// the thread that converts, so a front end that shows it elsewhere hands it
// over itself.  Lines are given without their "\n".
#pragma once

#include <functional>
#include <string_view>

namespace progress {

// The steps of a conversion, in the order they run.
enum class Step { kReading, kDecoding, kConverting, kWriting };

// Writes `line` and a "\n" to standard output, or to standard error, at once.
// A line that standard output cannot take without waiting for its reader, or
// that nobody reads any more, is lost.
void WriteToStandardOutput(std::string_view line);
void WriteToStandardError(std::string_view line);

struct Reporter {
  // `done` is the part of `step` done so far, from 0 to 1.  Unset: nobody
  // follows the progress.
  std::function<void(Step step, double done)> progress = {};
  // The decoder's trace lines ("End of input file."): standard output unless
  // the front end takes them.
  std::function<void(std::string_view line)> traceLine = WriteToStandardOutput;
  // A note about what the conversion did (the loudness it reached): standard
  // error unless the front end takes it.
  std::function<void(std::string_view line)> note = WriteToStandardError;

  void Progress(Step step, double done) const {
    if (progress) progress(step, done);
  }
  void Trace(std::string_view line) const {
    if (traceLine) traceLine(line);
  }
  void Note(std::string_view line) const {
    if (note) note(line);
  }
};

}  // namespace progress
