/*
 * Plays one copied sound through a libpulse stream. Start creates and connects the stream with the
 * playback as its callbacks' user data. WriteWanted then hands over bytes as the server asks, and
 * asks for a drain once all are written. Drained, or any failure, reports the end through End,
 * which tells the listener at most once. The callbacks run on the loop's thread under its lock.
 * The destructor and PlayedSeconds take that lock, so they never overlap a callback.
 */
#include "os/sound/sound_playback_pulse.h"

#include <pulse/error.h>

#include <algorithm>
#include <utility>

namespace os {

PulsePlayback::PulsePlayback(pa_threaded_mainloop* mainloop, std::string output,
                             std::span<const std::uint8_t> samples, SoundEnded ended)
    : m_mainloop(mainloop),
      m_output(std::move(output)),
      m_samples(samples.begin(), samples.end()),
      m_ended(std::move(ended)) {}

std::expected<std::unique_ptr<PulsePlayback>, SoundFailure> PulsePlayback::Start(
    pa_threaded_mainloop* mainloop, pa_context* context, const SoundSink& sink,
    std::span<const std::uint8_t> samples, const pa_sample_spec& spec, SoundEnded ended) {
  // Built before the stream, so the callbacks get the object's final heap address.
  std::unique_ptr<PulsePlayback> playback(
      new PulsePlayback(mainloop, sink.description, samples, std::move(ended)));
  // Reads the context's error, which the libpulse call that just failed has set.
  const auto failure = [&](std::string step) {
    return std::unexpected(SoundFailure{.output = sink.description,
                                        .step = std::move(step),
                                        .reason = pa_strerror(pa_context_errno(context))});
  };
  playback->m_stream.reset(pa_stream_new(context, "excerpt", &spec, nullptr));
  if (!playback->m_stream) return failure("pa_stream_new");
  pa_stream* stream = playback->m_stream.get();
  pa_stream_set_state_callback(stream, &PulsePlayback::StateChanged, playback.get());
  pa_stream_set_write_callback(stream, &PulsePlayback::WriteWanted, playback.get());
  // Interpolated, self-updating timing lets pa_stream_get_time report progress between the
  // server's reports.
  const auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  if (pa_stream_connect_playback(stream, sink.name.c_str(), nullptr, flags, nullptr, nullptr) < 0) {
    return failure("pa_stream_connect_playback");
  }
  return playback;
}

PulsePlayback::~PulsePlayback() {
  const pulse::MainloopLock lock(m_mainloop);
  // The drain is cancelled before the stream is let go, so Drained cannot run on a playback that
  // is being destroyed.
  m_drain.reset();
  m_stream.reset();
}

double PulsePlayback::PlayedSeconds() const {
  const pulse::MainloopLock lock(m_mainloop);
  pa_usec_t played = 0;
  // Before the server's first report of its timing there is none to tell.
  if (pa_stream_get_time(m_stream.get(), &played) == 0) {
    // Keeps the last known time, which is returned whenever no new one can be read.
    m_playedSeconds = static_cast<double>(played) / 1e6;
  }
  return m_playedSeconds;
}

void PulsePlayback::StateChanged(pa_stream* stream, void* self) {
  auto* playback = static_cast<PulsePlayback*>(self);
  if (pa_stream_get_state(stream) == PA_STREAM_FAILED) playback->Fail("play");
}

void PulsePlayback::WriteWanted(pa_stream* stream, std::size_t bytes, void* self) {
  auto* playback = static_cast<PulsePlayback*>(self);
  // At most what remains. For example, with 10000 bytes of which 8192 are written, a request for
  // 4096 writes 1808.
  const std::size_t size = std::min(bytes, playback->m_samples.size() - playback->m_written);
  if (size > 0) {
    // Without a function to free them, the bytes are copied.
    if (pa_stream_write(stream, playback->m_samples.data() + playback->m_written, size, nullptr, 0,
                        PA_SEEK_RELATIVE) < 0) {
      return playback->Fail("write");
    }
    playback->m_written += size;
  }
  // Waits while bytes remain. Once a drain has been asked for, later requests ask for none again.
  if (playback->m_written < playback->m_samples.size() || playback->m_drain) return;
  // All is written: the drain ends once the server has played it (and
  // starts a sound shorter than the server's prebuffer).
  playback->m_drain.reset(pa_stream_drain(stream, &PulsePlayback::Drained, playback));
  if (!playback->m_drain) playback->Fail("drain");
}

void PulsePlayback::Drained(pa_stream* /*stream*/, int success, void* self) {
  auto* playback = static_cast<PulsePlayback*>(self);
  if (success == 0) return playback->Fail("drain");
  playback->End({});
}

void PulsePlayback::Fail(std::string step) {
  // The context gives the reason, and its state tells whether the server itself has gone.
  pa_context* context = pa_stream_get_context(m_stream.get());
  End(std::unexpected(
      SoundFailure{.output = m_output,
                   .step = std::move(step),
                   .reason = pa_strerror(pa_context_errno(context)),
                   .noServer = !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))}));
}

void PulsePlayback::End(const std::expected<void, SoundFailure>& how) {
  // A failure that comes after the end has been told, or a second failure, is not told.
  if (m_over) return;
  m_over = true;
  m_ended(how);
}

}  // namespace os
