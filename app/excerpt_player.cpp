/*
 * Wraps the os::SoundServer's playback for the excerpt window. Play() stops any sound first, gives
 * the new playback a number and starts a timer that reports the played position, capped at the
 * excerpt's length. The server's end-of-playback report arrives on the server's own thread. It is
 * queued back to this object's thread along with that number, so PlaybackEnded() can drop the
 * report of a playback that Release() has already let go. A clean end goes through Stop() and
 * emits stopped(); a failed end releases the playback and emits failed() instead. Changes on the
 * server are queued the same way and come out as outputsChanged().
 */
#include "app/excerpt_player.h"

#include <QMetaObject>
#include <QString>
#include <algorithm>
#include <utility>

namespace {

// 40 ms gives about 25 position reports a second while a sound plays.
constexpr int kPositionIntervalMs = 40;

// Turns the sound layer's failure into the window's terms: the output's name, read as UTF-8 and
// turned into UTF-16, becomes the subject, and noServer carries over as noSoundServer.
PlaybackFailure Failure(const os::SoundFailure& failure) {
  return {.why = {.subject = QString::fromStdString(failure.output).toStdU16String(),
                  .step = failure.step,
                  .reason = failure.reason},
          .noSoundServer = failure.noServer};
}

}  // namespace

ExcerptPlayer::ExcerptPlayer(os::SoundServer& server, QObject* parent)
    : QObject(parent), m_server(server) {
  m_position.setInterval(kPositionIntervalMs);
  connect(&m_position, &QTimer::timeout, this, [this] {
    // The min keeps the reported position within the excerpt, so the play head never runs past the
    // excerpt's end.
    if (m_playback) emit positionChanged(std::min(m_seconds, m_playback->PlayedSeconds()));
  });
  m_server.Watch(*this);
}

ExcerptPlayer::~ExcerptPlayer() {
  // Undoes the constructor's Watch() before the playback is released.
  m_server.Unwatch(*this);
  Release();
}

void ExcerptPlayer::SoundServerChanged() {
  // On the server's thread: the news goes to ours, where `this` may be
  // gone by then, and the queued call with it.
  QMetaObject::invokeMethod(this, &ExcerptPlayer::outputsChanged, Qt::QueuedConnection);
}

bool ExcerptPlayer::OutputAvailable() const {
  const os::SoundServerState state = m_server.State();
  // A server that has gone counts as available, so ▶ stays enabled and Play() reports why it
  // cannot play; otherwise the default sink must have a name.
  return state.server == os::SoundServerState::Server::kGone || !state.defaultSink.name.empty();
}

std::expected<void, PlaybackFailure> ExcerptPlayer::Play(std::span<const std::uint8_t> samples,
                                                         std::uint32_t sampleRate) {
  // Stop() emits stopped() when a sound was playing, so the window sees the old sound end before
  // the new one starts.
  Stop();
  // The end callback captures this number; the report of any earlier playback now carries a
  // smaller one.
  const std::uint64_t playback = ++m_playbackNumber;
  auto started = m_server.Play(
      samples, sampleRate, [this, playback](const std::expected<void, os::SoundFailure>& how) {
        QMetaObject::invokeMethod(
            this, [this, playback, how] { PlaybackEnded(playback, how); }, Qt::QueuedConnection);
      });
  if (!started) return std::unexpected(Failure(started.error()));
  m_playback = std::move(*started);
  // Two bytes per 16-bit mono sample: 88200 bytes at 44100 Hz make 44100 samples, one second.
  m_seconds = static_cast<double>(samples.size() / 2) / sampleRate;
  m_position.start();
  return {};
}

void ExcerptPlayer::Stop() {
  if (!m_playback) return;
  Release();
  emit stopped();
}

void ExcerptPlayer::Release() {
  if (!m_playback) return;
  m_position.stop();
  // Reports of this playback still on their way find another number.
  ++m_playbackNumber;
  m_playback.reset();
}

void ExcerptPlayer::PlaybackEnded(std::uint64_t playback,
                                  const std::expected<void, os::SoundFailure>& how) {
  // A report whose number no longer matches, or one that arrives with no playback held, is
  // dropped.
  if (playback != m_playbackNumber || !m_playback) return;
  // A clean end takes Stop()'s path and emits stopped(); a failure releases the playback without
  // that signal and emits failed().
  if (how) return Stop();
  Release();
  emit failed(Failure(how.error()));
}
