#include "app/excerpt_player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <algorithm>
#include <string>

namespace {

constexpr int kPositionIntervalMs = 40;
constexpr int kOutputPollMs = 1000;
// The sink turns idle once it has handed the last bytes to the sound server,
// which has yet to play them, and stopping it then drops them: the excerpt
// is followed by this much silence, of which only silence is dropped.
constexpr double kTrailingSilenceSeconds = 0.5;

// Qt's own name and description of a sink's error (QAudio::Error).
std::string QtErrorText(QAudio::Error error) {
  switch (error) {
    case QAudio::NoError: return "QAudio::NoError: no errors have occurred";
    case QAudio::OpenError: return "QAudio::OpenError: an error occurred opening the audio device";
    case QAudio::IOError:
      return "QAudio::IOError: an error occurred during read/write of audio device";
    case QAudio::UnderrunError:
      return "QAudio::UnderrunError: audio data is not being fed to the audio device at a fast "
             "enough rate";
    case QAudio::FatalError:
      return "QAudio::FatalError: a non-recoverable error has occurred, the audio device is not "
             "usable at this time (is the sound server running?)";
  }
  return "QAudio::Error " + std::to_string(static_cast<int>(error));
}

PlaybackFailure Failure(const QString& output, std::string step, std::string reason,
                        bool noSoundServer = false) {
  return {.why = {.subject = output.toStdU16String(),
                  .step = std::move(step),
                  .reason = std::move(reason)},
          .noSoundServer = noSoundServer};
}

// Qt's PulseAudio output fails that way when its server does not answer.
bool NoSoundServer(QAudio::Error error) { return error == QAudio::FatalError; }

}  // namespace

ExcerptPlayer::ExcerptPlayer(QObject* parent) : QObject(parent), m_buffer(&m_samples) {
  m_position.setInterval(kPositionIntervalMs);
  connect(&m_position, &QTimer::timeout, this, [this] {
    if (m_sink) {
      emit positionChanged(
          std::min(m_seconds, static_cast<double>(m_sink->processedUSecs()) / 1e6));
    }
  });
  m_defaultOutput = QMediaDevices::defaultAudioOutput().id();
  connect(&m_devices, &QMediaDevices::audioOutputsChanged, this, &ExcerptPlayer::CheckOutputs);
  m_outputPoll.setInterval(kOutputPollMs);
  connect(&m_outputPoll, &QTimer::timeout, this, &ExcerptPlayer::CheckOutputs);
  m_outputPoll.start();
}

void ExcerptPlayer::CheckOutputs() {
  const QByteArray output = QMediaDevices::defaultAudioOutput().id();
  if (output == m_defaultOutput) return;
  m_defaultOutput = output;
  emit outputsChanged();
}

ExcerptPlayer::~ExcerptPlayer() { Release(); }

bool ExcerptPlayer::OutputAvailable() { return !QMediaDevices::defaultAudioOutput().isNull(); }

std::expected<void, PlaybackFailure> ExcerptPlayer::Play(std::span<const std::uint8_t> samples,
                                                           std::uint32_t sampleRate) {
  Stop();
  const QAudioDevice output = QMediaDevices::defaultAudioOutput();
  if (output.isNull()) {
    return std::unexpected(Failure(
        {}, "play", "no audio output: no sound server (PulseAudio or PipeWire) offers one", true));
  }
  QAudioFormat format;
  format.setSampleRate(static_cast<int>(sampleRate));
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!output.isFormatSupported(format)) {
    return std::unexpected(Failure(output.description(), "play",
                                   "the output does not take 16-bit mono sound at " +
                                       std::to_string(sampleRate) + " Hz"));
  }

  m_seconds = static_cast<double>(samples.size() / 2) / sampleRate;
  m_samples = QByteArray(reinterpret_cast<const char*>(samples.data()),
                         static_cast<qsizetype>(samples.size()));
  m_samples.append(static_cast<qsizetype>(kTrailingSilenceSeconds * sampleRate) * 2, '\0');
  m_buffer.setBuffer(&m_samples);
  if (!m_buffer.open(QIODevice::ReadOnly)) {
    return std::unexpected(Failure(output.description(), "play", "the samples cannot be read"));
  }
  m_sink = std::make_unique<QAudioSink>(output, format);
  m_output = output.description();
  const std::uint64_t sink = ++m_sinkNumber;
  connect(
      m_sink.get(), &QAudioSink::stateChanged, this,
      [this, sink](QAudio::State state) { SinkStateChanged(sink, state); }, Qt::QueuedConnection);
  m_sink->start(&m_buffer);
  if (const QAudio::Error error = m_sink->error(); error != QAudio::NoError) {
    Release();
    return std::unexpected(Failure(m_output, "start", QtErrorText(error), NoSoundServer(error)));
  }
  m_position.start();
  return {};
}

void ExcerptPlayer::Stop() {
  if (!m_sink) return;
  Release();
  emit stopped();
}

void ExcerptPlayer::Release() {
  if (!m_sink) return;
  m_position.stop();
  // Reports of this sink still on their way find another number.
  ++m_sinkNumber;
  m_sink->disconnect(this);
  m_sink->stop();
  m_sink.reset();
  m_buffer.close();
}

void ExcerptPlayer::SinkStateChanged(std::uint64_t sink, QAudio::State state) {
  if (sink != m_sinkNumber || !m_sink) return;
  const QAudio::Error error = m_sink->error();
  // Running dry is how the excerpt ends; any other error is the output's.
  if (error != QAudio::NoError && error != QAudio::UnderrunError) {
    const PlaybackFailure failure =
        Failure(m_output, "play", QtErrorText(error), NoSoundServer(error));
    Release();
    emit failed(failure);
    return;
  }
  // Idle once it has played all that the buffer held; an idle sink with
  // more to play waits for the server, which tells how it went next.
  if ((state == QAudio::IdleState && m_buffer.atEnd()) || state == QAudio::StoppedState) Stop();
}
