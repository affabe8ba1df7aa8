/*
 * Keeps one libpulse connection to the desktop sound server alive on the threaded main loop's own
 * thread, and tracks the server's default sink for Play and for watchers. Connect starts a
 * context. ContextStateChanged subscribes once it is ready. AskDefaultSink, ServerInfoArrived and
 * SinkInfoArrived then fill m_state through Update, which tells the watchers. Any failure goes
 * through Lost, which drops the context and arms the m_retry timer, whose ConnectDue connects
 * again. Public methods take the loop's lock before touching this state, because callbacks change
 * it on the loop's thread.
 */
#include "os/sound/sound_server_pulse.h"

#include <pulse/error.h>
#include <pulse/timeval.h>

#include <utility>

#include "os/sound/sound_playback_pulse.h"

namespace os {

namespace {

// The wait between tries while no server answers; Lost arms the retry timer with it.
constexpr std::chrono::milliseconds kRetryInterval(1000);

// The wall-clock time `delay` from now, as the loop's time events take it.
timeval TimeFromNow(std::chrono::milliseconds delay) {
  timeval time{};
  pa_gettimeofday(&time);
  // The loop counts microseconds, so 500 ms becomes 500 × 1000 = 500000 µs added to the current
  // time.
  pa_timeval_add(&time, static_cast<pa_usec_t>(delay.count()) * PA_USEC_PER_MSEC);
  return time;
}

}  // namespace

PulseSoundServer::PulseSoundServer(const std::string& applicationName,
                                   std::chrono::milliseconds firstLook)
    : m_applicationName(applicationName), m_mainloop(pa_threaded_mainloop_new()) {
  // Without a loop, every public method returns early or reports this reason, so m_state never
  // changes after this.
  if (!m_mainloop) {
    m_state.reason = "pa_threaded_mainloop_new: the sound library's loop cannot be made";
    return;
  }
  m_api = pa_threaded_mainloop_get_api(m_mainloop.get());
  if (pa_threaded_mainloop_start(m_mainloop.get()) < 0) {
    m_state.reason = "pa_threaded_mainloop_start: the sound library's thread cannot start";
    // The loop is dropped so that the destructor and the public methods take the no-loop path,
    // instead of locking a loop whose thread never ran.
    m_mainloop.reset();
    return;
  }
  // Held from here to the end of the constructor; pa_threaded_mainloop_wait releases it while
  // waiting, which lets the callbacks run and call FirstLookDone.
  const pulse::MainloopLock lock(m_mainloop.get());
  Connect();
  const timeval deadline = TimeFromNow(firstLook);
  // Bounds the wait: FirstLookOver ends the first look at `firstLook` even when the server has not
  // answered yet.
  pa_time_event* over = m_api->time_new(m_api, &deadline, &PulseSoundServer::FirstLookOver, this);
  // Without the deadline, the first try's own end is waited for.
  while (!m_firstLookDone) pa_threaded_mainloop_wait(m_mainloop.get());
  // Freed in both cases, so a deadline that has not fired yet cannot call back later.
  if (over) m_api->time_free(over);
}

PulseSoundServer::~PulseSoundServer() {
  // Nothing else was set up when the loop could not be made or started.
  if (!m_mainloop) return;
  // With the loop's thread stopped, nothing runs beside what follows.
  pa_threaded_mainloop_stop(m_mainloop.get());
  // Freed only after the stop, so ConnectDue cannot fire on a freed timer.
  if (m_retry) m_api->time_free(m_retry);
  m_context.reset();
}

SoundServerState PulseSoundServer::State() const {
  // Without a loop, the state only holds the constructor's reason and nothing writes it, so no
  // lock is taken.
  if (!m_mainloop) return m_state;
  const pulse::MainloopLock lock(m_mainloop.get());
  return m_state;
}

void PulseSoundServer::Watch(SoundServerWatcher& watcher) {
  if (!m_mainloop) return;
  const pulse::MainloopLock lock(m_mainloop.get());
  m_watchers.push_back(&watcher);
}

void PulseSoundServer::Unwatch(SoundServerWatcher& watcher) {
  if (!m_mainloop) return;
  const pulse::MainloopLock lock(m_mainloop.get());
  std::erase(m_watchers, &watcher);
}

std::expected<std::unique_ptr<SoundPlayback>, SoundFailure> PulseSoundServer::Play(
    std::span<const std::uint8_t> samples, std::uint32_t sampleRate, SoundEnded ended) {
  if (!m_mainloop) {
    return std::unexpected(
        SoundFailure{.step = "connect", .reason = m_state.reason, .noServer = true});
  }
  const pulse::MainloopLock lock(m_mainloop.get());
  // ConnectIn(0) pulls a pending one-second retry forward to now. ConnectDue still skips the try
  // when a context is already under way.
  if (m_state.server != SoundServerState::Server::kAnswering) {
    // Looked for again at once, so that the next try finds a server that
    // has just come back.
    ConnectIn(std::chrono::milliseconds(0));
    return std::unexpected(SoundFailure{
        .output = m_lastOutput, .step = "connect", .reason = m_state.reason, .noServer = true});
  }
  // A server that answers but names no default sink leaves the name empty (see ServerInfoArrived).
  if (m_state.defaultSink.name.empty()) {
    return std::unexpected(
        SoundFailure{.step = "play", .reason = "the sound server has no output", .noServer = true});
  }
  // Only the rate comes from the caller. For example, a rate of 0 makes pa_sample_spec_valid fail
  // and is reported here, not by the playback.
  const pa_sample_spec spec{.format = PA_SAMPLE_S16LE, .rate = sampleRate, .channels = 1};
  if (pa_sample_spec_valid(&spec) == 0) {
    return std::unexpected(
        SoundFailure{.output = m_state.defaultSink.description,
                     .step = "play",
                     .reason = "the sound server does not take 16-bit mono sound at " +
                               std::to_string(sampleRate) + " Hz"});
  }
  return PulsePlayback::Start(m_mainloop.get(), m_context.get(), m_state.defaultSink, samples, spec,
                              std::move(ended));
}

void PulseSoundServer::Connect() {
  m_context.reset(pa_context_new(m_api, m_applicationName.c_str()));
  // Lost also arms the retry, so a failed creation is tried again after kRetryInterval.
  if (!m_context) return Lost("pa_context_new: the sound library cannot make a connection");
  pa_context_set_state_callback(m_context.get(), &PulseSoundServer::ContextStateChanged, this);
  pa_context_set_subscribe_callback(m_context.get(), &PulseSoundServer::ServerEvent, this);
  // The user's client.conf decides, as for every client, whether a missing
  // server is started.  Where no server is found at once, the state's report
  // of the failure comes before the call returns, and has let go of the
  // context already, with the reason.
  if (pa_context_connect(m_context.get(), nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0 && m_context) {
    Lost(pa_strerror(pa_context_errno(m_context.get())));
  }
}

void PulseSoundServer::ConnectIn(std::chrono::milliseconds delay) {
  const timeval time = TimeFromNow(delay);
  // Only one retry timer ever exists, and it is reused. A new delay replaces the old deadline,
  // whether it is sooner or later.
  if (m_retry) return m_api->time_restart(m_retry, &time);
  m_retry = m_api->time_new(m_api, &time, &PulseSoundServer::ConnectDue, this);
  // Without a timer no later try is made; the reason for the missing server stays.
}

void PulseSoundServer::ConnectDue(pa_mainloop_api* /*api*/, pa_time_event* /*event*/,
                                  const struct timeval* /*time*/, void* self) {
  auto* server = static_cast<PulseSoundServer*>(self);
  // A try still under way is left to end by itself.
  if (server->m_context) return;
  server->Connect();
}

void PulseSoundServer::ContextStateChanged(pa_context* context, void* self) {
  auto* server = static_cast<PulseSoundServer*>(self);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
      // Server events cover a change of the default sink, and sink events cover its description;
      // both lead back to AskDefaultSink through ServerEvent.
      const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER |
                                                            PA_SUBSCRIPTION_MASK_SINK);
      if (!pulse::Sent(pa_context_subscribe(context, mask, nullptr, nullptr))) {
        return server->Lost(pa_strerror(pa_context_errno(context)));
      }
      return server->AskDefaultSink();
    }
    case PA_CONTEXT_FAILED:
    // Both end states go through Lost, which replaces the context after kRetryInterval.
    case PA_CONTEXT_TERMINATED: return server->Lost(pa_strerror(pa_context_errno(context)));
    // The states on the way to ready need nothing done here.
    default: return;
  }
}

void PulseSoundServer::Lost(std::string reason) {
  // libpulse holds the context through its own callback.
  m_context.reset();
  // A server never found stays kNotFound; every other state becomes kGone, so watchers can tell a
  // loss from a server that never came.
  Update({.server = m_state.server == SoundServerState::Server::kNotFound
                        ? SoundServerState::Server::kNotFound
                        : SoundServerState::Server::kGone,
          .defaultSink = {},
          .reason = std::move(reason)});
  // The first failure ends the constructor's wait at once, without waiting for the deadline.
  FirstLookDone();
  ConnectIn(kRetryInterval);
}

void PulseSoundServer::ServerEvent(pa_context* context, pa_subscription_event_type_t /*event*/,
                                   std::uint32_t /*index*/, void* self) {
  auto* server = static_cast<PulseSoundServer*>(self);
  // Events that still arrive from a context already replaced are ignored.
  if (context == server->m_context.get()) server->AskDefaultSink();
}

void PulseSoundServer::AskDefaultSink() {
  if (!pulse::Sent(pa_context_get_server_info(m_context.get(), &PulseSoundServer::ServerInfoArrived,
                                              this))) {
    Lost(pa_strerror(pa_context_errno(m_context.get())));
  }
}

void PulseSoundServer::ServerInfoArrived(pa_context* context, const pa_server_info* info,
                                         void* self) {
  auto* server = static_cast<PulseSoundServer*>(self);
  // Replies for a context that Lost has already dropped are ignored, so they cannot overwrite the
  // new state.
  if (context != server->m_context.get()) return;
  // The server answers but has no default sink: the state is answering with an empty sink, and
  // Play then reports "no output".
  if (!info || !info->default_sink_name || !*info->default_sink_name) {
    server->Update(
        {.server = SoundServerState::Server::kAnswering, .defaultSink = {}, .reason = {}});
    return server->FirstLookDone();
  }
  if (!pulse::Sent(pa_context_get_sink_info_by_name(context, info->default_sink_name,
                                                    &PulseSoundServer::SinkInfoArrived, server))) {
    server->Lost(pa_strerror(pa_context_errno(context)));
  }
}

void PulseSoundServer::SinkInfoArrived(pa_context* context, const pa_sink_info* info, int end,
                                       void* self) {
  auto* server = static_cast<PulseSoundServer*>(self);
  // A positive end only marks the end of the list. A negative end, which carries no info, leaves
  // the sink empty below.
  if (context != server->m_context.get() || end > 0) return;
  // A sink that went between the two questions: the next event tells again.
  SoundSink sink;
  if (info) sink = {.name = info->name, .description = info->description};
  // Kept across losses, so a later connect failure in Play can still name the output last used.
  if (!sink.description.empty()) server->m_lastOutput = sink.description;
  server->Update({.server = SoundServerState::Server::kAnswering,
                  .defaultSink = std::move(sink),
                  .reason = {}});
  server->FirstLookDone();
}

void PulseSoundServer::Update(SoundServerState state) {
  // Watchers hear only of real changes. They are called with the loop's lock held, either on the
  // loop's thread or in Play.
  if (state == m_state) return;
  m_state = std::move(state);
  for (SoundServerWatcher* watcher : m_watchers) watcher->SoundServerChanged();
}

void PulseSoundServer::FirstLookDone() {
  // Only the first of the deadline, an answer or a loss signals; later calls do nothing.
  if (m_firstLookDone) return;
  m_firstLookDone = true;
  pa_threaded_mainloop_signal(m_mainloop.get(), 0);
}

void PulseSoundServer::FirstLookOver(pa_mainloop_api* /*api*/, pa_time_event* /*event*/,
                                     const struct timeval* /*time*/, void* self) {
  // The deadline ending the first look.
  static_cast<PulseSoundServer*>(self)->FirstLookDone();
}

}  // namespace os
