// Plays a rendered excerpt (16-bit little-endian mono PCM) on the sound
// server's default output, and tells how far it has got, without blocking
// the GUI thread: the server's own thread hands the samples over as the
// server asks for them.
//
// The server is the program's os::SoundServer, which follows it as it
// goes and comes back and as its default output changes: each Play() takes
// the output that is the default at that moment.  Its news comes on its
// own thread and is handed over to this object's, queued, so that nothing
// is reported from inside a call of ours.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "os/message_boxes/message_detail.h"
#include "os/sound/sound_server.h"

// Why a sound does not play: the output, the step and the sound library's
// reason, and whether there is no sound server to play on (no output at
// all, or one that stopped answering), which only a server that comes back
// mends.
struct PlaybackFailure {
  os::MessageDetail why;
  bool noSoundServer = false;
};

class ExcerptPlayer final : public QObject, private os::SoundServerWatcher {
  Q_OBJECT

 public:
  // `server` must outlive the player.
  ExcerptPlayer(os::SoundServer& server, QObject* parent);
  ~ExcerptPlayer() override;
  ExcerptPlayer(const ExcerptPlayer&) = delete;
  ExcerptPlayer& operator=(const ExcerptPlayer&) = delete;

  // Whether ▶ may play: the server has a default output, or a server that
  // went away may be back (Play() then says why it does not play).  False
  // when no server has answered yet or it has no output.
  [[nodiscard]] bool OutputAvailable() const;

  // Plays `samples` at `sampleRate`, from the start; a sound still playing
  // stops first.  The failure when there is no output, or it refuses the
  // sound.
  [[nodiscard]] std::expected<void, PlaybackFailure> Play(std::span<const std::uint8_t> samples,
                                                          std::uint32_t sampleRate);
  // Stops at once; stopped() follows if a sound was playing.
  void Stop();
  [[nodiscard]] bool IsPlaying() const { return m_playback != nullptr; }

 signals:
  // Seconds of the excerpt played so far, several times a second.
  void positionChanged(double seconds);
  // The excerpt played to its end, or Stop() ended it.
  void stopped();
  // The output gave up while playing (its sound server went away): the
  // sound has stopped, without stopped().
  void failed(const PlaybackFailure& failure);
  // The default audio output is another one now, or none, or one again.
  void outputsChanged();

 private:
  void SoundServerChanged() override;
  void PlaybackEnded(std::uint64_t playback, const std::expected<void, os::SoundFailure>& how);
  // Lets go of the playback, whose late reports reach nobody.
  void Release();

  os::SoundServer& m_server;
  double m_seconds = 0.0;  // of the excerpt playing
  std::unique_ptr<os::SoundPlayback> m_playback;
  std::uint64_t m_playbackNumber = 0;  // counts the playbacks, to know a late report's
  QTimer m_position;
};
