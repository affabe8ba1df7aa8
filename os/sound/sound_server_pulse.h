// The desktop's sound server through libpulse (PulseAudio, or PipeWire's
// pipewire-pulse): one context on a threaded main loop of its own,
// subscribed to the server's and its sinks' changes, so that the default
// sink is always the server's current one.  A context that fails (the
// server went away) is replaced by a new one, tried every second for as
// long as no server answers.
#pragma once

#include <pulse/mainloop-api.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <chrono>
#include <string>
#include <vector>

#include "os/sound/pulse_handles.h"
#include "os/sound/sound_server.h"

namespace os {

class PulseSoundServer final : public SoundServer {
 public:
  // Connects as `applicationName` (the name that the server's mixer shows),
  // and waits until the first try has found a server and its default sink,
  // or none, at most `firstLook`.
  explicit PulseSoundServer(const std::string& applicationName,
                            std::chrono::milliseconds firstLook = std::chrono::milliseconds(500));
  ~PulseSoundServer() override;
  PulseSoundServer(const PulseSoundServer&) = delete;
  PulseSoundServer& operator=(const PulseSoundServer&) = delete;

  [[nodiscard]] SoundServerState State() const override;
  void Watch(SoundServerWatcher& watcher) override;
  void Unwatch(SoundServerWatcher& watcher) override;
  [[nodiscard]] std::expected<std::unique_ptr<SoundPlayback>, SoundFailure> Play(
      std::span<const std::uint8_t> samples, std::uint32_t sampleRate, SoundEnded ended) override;

 private:
  // The rest runs on the loop's thread, or with its lock held.
  void Connect();
  void ConnectIn(std::chrono::milliseconds delay);
  void Lost(std::string reason);
  void AskDefaultSink();
  void Update(SoundServerState state);
  void FirstLookDone();
  static void ContextStateChanged(pa_context* context, void* self);
  static void ServerEvent(pa_context* context, pa_subscription_event_type_t event,
                          std::uint32_t index, void* self);
  static void ServerInfoArrived(pa_context* context, const pa_server_info* info, void* self);
  static void SinkInfoArrived(pa_context* context, const pa_sink_info* info, int end, void* self);
  static void ConnectDue(pa_mainloop_api* api, pa_time_event* event, const struct timeval* time,
                         void* self);
  static void FirstLookOver(pa_mainloop_api* api, pa_time_event* event, const struct timeval* time,
                            void* self);

  std::string m_applicationName;
  pulse::ThreadedMainloop m_mainloop;
  pa_mainloop_api* m_api = nullptr;
  pulse::Context m_context;          // the server's, while one is tried or answers
  pa_time_event* m_retry = nullptr;  // the next try, while none answers
  SoundServerState m_state;
  std::string m_lastOutput;  // the description of the last default sink known, for failures
  std::vector<SoundServerWatcher*> m_watchers;
  bool m_firstLookDone = false;
};

}  // namespace os
