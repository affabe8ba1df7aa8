// How far a conversion has come: the core reports its steps, a front end
// listens and shows them while the work is long.
//
// Reports come from the thread that converts; a listener that shows them
// elsewhere hands them over itself.  With no listener a report costs one
// atomic load.
#pragma once

namespace progress {

// The steps of a conversion, in the order they run.
enum class Step { kReading, kDecoding, kConverting, kWriting };

// Where the conversion writes a line of text: its trace lines go to standard
// output, its notes to standard error.
enum class Stream { kStandardOutput, kStandardError };

class Listener {
 public:
  virtual ~Listener() = default;
  // `done` is the part of the step done so far, from 0 to 1.
  virtual void OnProgress(Step step, double done) = 0;
  // A line of text is about to be written to `stream`.  A listener that
  // shows the progress there takes it away first; the next report shows it
  // again.
  virtual void BeforeLine(Stream /*stream*/) {}
};

// Tells the listener in use, if any.
void Report(Step step, double done);

// Tells the listener in use, if any, that a line of text follows on
// `stream`.  Call it before every line written while a conversion runs.
void BeforeLine(Stream stream);

// Installs a listener for this object's lifetime and then puts back the one
// before.  Install it before the conversion starts.
class Listen {
 public:
  explicit Listen(Listener& listener);
  ~Listen();
  Listen(const Listen&) = delete;
  Listen& operator=(const Listen&) = delete;

 private:
  Listener* previous_;
};

}  // namespace progress
