// One sound played from memory through a libpulse stream: the samples are
// written as the server asks for them, and the stream is drained at the
// end, so that the sound ends when its last sample has been heard.
#pragma once

#include <pulse/sample.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "os/sound/pulse_handles.h"
#include "os/sound/sound_server.h"

namespace os {

class PulsePlayback final : public SoundPlayback {
 public:
  // Starts playing `samples` (copied), of `spec`, on `sink` of `context`.
  // The caller holds `mainloop`'s lock; the playback must not outlive it.
  [[nodiscard]] static std::expected<std::unique_ptr<PulsePlayback>, SoundFailure> Start(
      pa_threaded_mainloop* mainloop, pa_context* context, const SoundSink& sink,
      std::span<const std::uint8_t> samples, const pa_sample_spec& spec, SoundEnded ended);
  ~PulsePlayback() override;
  PulsePlayback(const PulsePlayback&) = delete;
  PulsePlayback& operator=(const PulsePlayback&) = delete;

  [[nodiscard]] double PlayedSeconds() const override;

 private:
  PulsePlayback(pa_threaded_mainloop* mainloop, std::string output,
                std::span<const std::uint8_t> samples, SoundEnded ended);

  // On the loop's thread, with its lock held.
  static void StateChanged(pa_stream* stream, void* self);
  static void WriteWanted(pa_stream* stream, std::size_t bytes, void* self);
  static void Drained(pa_stream* stream, int success, void* self);
  void Fail(std::string step);
  void End(const std::expected<void, SoundFailure>& how);

  pa_threaded_mainloop* m_mainloop;
  std::string m_output;  // the sink's description
  std::vector<std::uint8_t> m_samples;
  std::size_t m_written = 0;  // bytes handed to the server so far
  SoundEnded m_ended;
  bool m_over = false;  // the end has been told
  mutable double m_playedSeconds = 0.0;
  pulse::Stream m_stream;
  pulse::Operation m_drain;
};

}  // namespace os
