// Plays a rendered excerpt (16-bit little-endian mono PCM) on the default
// audio output through Qt Multimedia's QAudioSink, and tells how far it has
// got, without blocking the GUI thread: the sink pulls the samples from
// memory as the sound server asks for them.
//
// Each Play() takes the output that is the default at that moment, so a
// new default device (or a sound server that came back) is used from the
// next Play() on.  outputsChanged() follows the default output: Qt 6.4
// keeps its list of PulseAudio's outputs up to date without telling
// (QMediaDevices::audioOutputsChanged stays silent), so the list is also
// looked at once a second.  The sink reports its states queued, never from inside a
// call of ours: QAudioSink::start() reports a failure at once, and a sink
// let go in that report would be gone under start()'s caller.
#pragma once

#include <QAudio>
#include <QBuffer>
#include <QByteArray>
#include <QMediaDevices>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "os/message_boxes/message_detail.h"

class QAudioSink;

// Why a sound does not play: the output, the step and Qt's reason, and
// whether there is no sound server to play on (no output at all, or one
// that stopped answering), which only a server that comes back mends.
struct PlaybackFailure {
  os::MessageDetail why;
  bool noSoundServer = false;
};

class ExcerptPlayer final : public QObject {
  Q_OBJECT

 public:
  explicit ExcerptPlayer(QObject* parent);
  ~ExcerptPlayer() override;
  ExcerptPlayer(const ExcerptPlayer&) = delete;
  ExcerptPlayer& operator=(const ExcerptPlayer&) = delete;

  // Whether the system has an audio output to play on.
  [[nodiscard]] static bool OutputAvailable();

  // Plays `samples` at `sampleRate`, from the start; a sound still playing
  // stops first.  The failure when there is no output, or it refuses the
  // format or does not start.
  [[nodiscard]] std::expected<void, PlaybackFailure> Play(std::span<const std::uint8_t> samples,
                                                          std::uint32_t sampleRate);
  // Stops at once; stopped() follows if a sound was playing.
  void Stop();
  [[nodiscard]] bool IsPlaying() const { return m_sink != nullptr; }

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
  void SinkStateChanged(std::uint64_t sink, QAudio::State state);
  // Tells outputsChanged() when the default output is another than before.
  void CheckOutputs();
  // Lets go of the sink, whose last reports reach nobody.
  void Release();

  double m_seconds = 0.0;  // of the excerpt playing
  QByteArray m_samples;
  QBuffer m_buffer;
  std::unique_ptr<QAudioSink> m_sink;
  QString m_output;           // the description of the sink's device
  std::uint64_t m_sinkNumber = 0;  // counts the sinks, to know a late report's
  QTimer m_position;
  QMediaDevices m_devices;
  QTimer m_outputPoll;
  QByteArray m_defaultOutput;  // its id, empty for none
};
