// Plays a rendered excerpt (16-bit little-endian mono PCM) on the default
// audio output through Qt Multimedia's QAudioSink, and tells how far it has
// got, without blocking the GUI thread: the sink pulls the samples from
// memory as the sound server asks for them.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <span>

class QAudioSink;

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
  // stops first.  False when the output refuses the format.
  bool Play(std::span<const std::uint8_t> samples, std::uint32_t sampleRate);
  // Stops at once; stopped() follows if a sound was playing.
  void Stop();
  [[nodiscard]] bool IsPlaying() const { return m_sink != nullptr; }

 signals:
  // Seconds of the excerpt played so far, several times a second.
  void positionChanged(double seconds);
  // The excerpt played to its end, or Stop() ended it.
  void stopped();

 private:
  void SinkStateChanged();

  double m_seconds = 0.0;  // of the excerpt playing
  QByteArray m_samples;
  QBuffer m_buffer;
  std::unique_ptr<QAudioSink> m_sink;
  QTimer m_position;
};
