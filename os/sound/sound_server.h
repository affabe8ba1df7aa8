// The sound server that plays sound for the desktop (PulseAudio, or
// PipeWire through its PulseAudio protocol): which output it plays on by
// default, and a sound played there from memory.
//
// Conventions:
// - A sound is signed 16-bit little-endian mono PCM; sizes are in bytes,
//   rates in frames per second, times in seconds.
// - The server is watched for as long as the object lives: a server that
//   goes away is looked for again and again, so that one that comes back,
//   however late, is found; a change of its default output is seen at once.
// - Watchers and the end of a sound are told on the server's own thread,
//   never inside a call of ours: a front end hands the news over to its
//   own thread there and calls nothing of the server's from that thread.
// - Texts (descriptions, reasons) are UTF-8; reasons are the sound
//   library's own words, in the user's language where it has them.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace os {

// An output of the server: its name, by which a sound is sent there, and
// the description that people see.
struct SoundSink {
  std::string name = {};
  std::string description = {};
  friend bool operator==(const SoundSink&, const SoundSink&) = default;
};

// What the server offers now.
struct SoundServerState {
  enum class Server {
    kNotFound,   // none has answered since the watch began
    kAnswering,  // connected
    kGone,       // one answered, then went away; it is looked for again
  };
  Server server = Server::kNotFound;
  SoundSink defaultSink = {};  // while answering; an empty name when it has none
  std::string reason = {};     // why none answers, while none does
  friend bool operator==(const SoundServerState&, const SoundServerState&) = default;
};

// Why a sound does not play: the output (its description, empty when
// there is none), the step and the sound library's reason, and whether no
// server answers, which only a server that comes back mends.
struct SoundFailure {
  std::string output = {};
  std::string step = {};
  std::string reason = {};
  bool noServer = false;
};

// Told once when a sound has ended: played to its end, or failed (its
// server went away, its output was removed).
using SoundEnded = std::function<void(const std::expected<void, SoundFailure>&)>;

// A sound that plays; letting go of it stops it at once, after which its
// end is not told.
class SoundPlayback {
 public:
  virtual ~SoundPlayback() = default;
  // How much of the sound the listener has heard so far.
  [[nodiscard]] virtual double PlayedSeconds() const = 0;
};

// Told, on the server's thread, that State() may have changed.
class SoundServerWatcher {
 public:
  virtual void SoundServerChanged() = 0;

 protected:
  ~SoundServerWatcher() = default;
};

class SoundServer {
 public:
  virtual ~SoundServer() = default;

  [[nodiscard]] virtual SoundServerState State() const = 0;

  // Tells `watcher` of each change from now on, until Unwatch(); after
  // Unwatch() returns, it is told nothing more.
  virtual void Watch(SoundServerWatcher& watcher) = 0;
  virtual void Unwatch(SoundServerWatcher& watcher) = 0;

  // Starts playing `samples` (copied) at `sampleRate` on the server's
  // default output of the moment.  `ended` is told when it ends, unless the
  // playback is let go of first.  The playback must not outlive the server.
  // Fails at once when no server answers or it has no output, or it does
  // not take the sound.
  [[nodiscard]] virtual std::expected<std::unique_ptr<SoundPlayback>, SoundFailure> Play(
      std::span<const std::uint8_t> samples, std::uint32_t sampleRate, SoundEnded ended) = 0;
};

}  // namespace os
