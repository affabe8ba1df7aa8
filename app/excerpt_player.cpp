#include "app/excerpt_player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>

namespace {

constexpr int kPositionIntervalMs = 40;
// The sink turns idle once it has handed the last bytes to the sound server,
// which has yet to play them, and stopping it then drops them: the excerpt
// is followed by this much silence, of which only silence is dropped.
constexpr double kTrailingSilenceSeconds = 0.5;

}  // namespace

ExcerptPlayer::ExcerptPlayer(QObject* parent) : QObject(parent), m_buffer(&m_samples) {
  m_position.setInterval(kPositionIntervalMs);
  connect(&m_position, &QTimer::timeout, this, [this] {
    if (m_sink) {
      emit positionChanged(
          std::min(m_seconds, static_cast<double>(m_sink->processedUSecs()) / 1e6));
    }
  });
}

ExcerptPlayer::~ExcerptPlayer() {
  if (m_sink) m_sink->stop();
}

bool ExcerptPlayer::OutputAvailable() { return !QMediaDevices::defaultAudioOutput().isNull(); }

bool ExcerptPlayer::Play(std::span<const std::uint8_t> samples, std::uint32_t sampleRate) {
  Stop();
  QAudioFormat format;
  format.setSampleRate(static_cast<int>(sampleRate));
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  const QAudioDevice output = QMediaDevices::defaultAudioOutput();
  if (output.isNull() || !output.isFormatSupported(format)) return false;

  m_seconds = static_cast<double>(samples.size() / 2) / sampleRate;
  m_samples = QByteArray(reinterpret_cast<const char*>(samples.data()),
                         static_cast<qsizetype>(samples.size()));
  m_samples.append(static_cast<qsizetype>(kTrailingSilenceSeconds * sampleRate) * 2, '\0');
  m_buffer.setBuffer(&m_samples);
  if (!m_buffer.open(QIODevice::ReadOnly)) return false;
  m_sink = std::make_unique<QAudioSink>(output, format);
  connect(m_sink.get(), &QAudioSink::stateChanged, this, &ExcerptPlayer::SinkStateChanged);
  m_sink->start(&m_buffer);
  if (m_sink->error() != QAudio::NoError) {
    Stop();
    return false;
  }
  m_position.start();
  return true;
}

void ExcerptPlayer::Stop() {
  if (!m_sink) return;
  m_position.stop();
  // Let go before stop(), so that its last state change reaches nobody; it
  // may be telling one now, so it goes once that is done.
  QAudioSink* sink = m_sink.release();
  sink->disconnect(this);
  sink->stop();
  sink->deleteLater();
  m_buffer.close();
  emit stopped();
}

void ExcerptPlayer::SinkStateChanged() {
  // Idle: the sink has played all that the buffer held.
  if (m_sink && (m_sink->state() == QAudio::IdleState || m_sink->error() != QAudio::NoError)) {
    Stop();
  }
}
