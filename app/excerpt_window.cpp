/*
 * Runs the modal excerpt dialog. It decodes the input once on a worker thread, with peaks passed
 * to the waveform through a locked queue that a timer polls, and keeps the PCM and song features
 * for later work. Every edit goes through Ask(). Ask() records the asked values and clamps them
 * into m_excerpt; when the used excerpt changes, it stops playback and schedules a delayed render.
 * One render and one suggestion run at a time, and a result for outdated settings starts new work
 * instead of being shown. ▶ plays the latest render, waiting for one if none is ready.
 */
#include "app/excerpt_window.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "app/excerpt_field.h"
#include "app/excerpt_field_text.h"
#include "app/excerpt_player.h"
#include "app/excerpt_status.h"
#include "app/excerpt_suggestion_status.h"
#include "app/excerpt_summary.h"
#include "app/waveform_strips.h"
#include "audio/loudness.h"
#include "convert/conversion.h"
#include "convert/song_features_listener.h"
#include "os/message_boxes/message_boxes.h"
#include "os/text/text_encoding.h"

// Peaks handed over from the decoding thread, taken by the GUI thread.
class PeakQueue {
 public:
  struct Batch {
    double secondsPerPeak = 0.0;
    std::vector<PeakPair> peaks;
    double fractionRead = -1.0;
  };

  // Peaks pile up across pushes; secondsPerPeak and fractionRead keep only the latest push's
  // values.
  void Push(double secondsPerPeak, std::span<const PeakPair> peaks, double fractionRead) {
    const std::lock_guard lock(m_mutex);
    m_pending.secondsPerPeak = secondsPerPeak;
    m_pending.peaks.insert(m_pending.peaks.end(), peaks.begin(), peaks.end());
    m_pending.fractionRead = fractionRead;
  }

  // Hands over everything pushed since the last take and leaves an empty batch in its place, so no
  // peak is delivered twice.
  Batch Take() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_pending, {});
  }

 private:
  std::mutex m_mutex;
  Batch m_pending;
};

namespace {

// The queue is polled 25 times a second while decoding runs.
constexpr int kPeakPollMs = 40;
// How long the settings rest before the excerpt is rendered again.
constexpr int kRenderDelayMs = 150;
// The target used when the setup brings none, so checking the box starts from −14 LUFS.
constexpr double kDefaultLoudness = -14.0;
const QString kPlay = QStringLiteral("▶");
const QString kStop = QStringLiteral("■");
constexpr std::u16string_view kCannotPlay = u"音声を再生できません";
const QString kNotMeasured = QStringLiteral("測定できません");

// "−14.0 LUFS", or why there is no figure.
QString LoudnessText(double lufs) {
  // A non-finite integrated loudness shows as not measured instead of a number.
  if (!std::isfinite(lufs)) return kNotMeasured;
  return QStringLiteral("%1 LUFS").arg(WithMinusSign(QString::number(lufs, 'f', 1)));
}

// Exact comparison: any difference, however small, makes renderDone() treat a result as outdated
// and makes Ask() call SettingsChanged().
bool SameExcerpt(const ExcerptOptions& a, const ExcerptOptions& b) {
  return a.startSeconds == b.startSeconds && a.fadeInSeconds == b.fadeInSeconds &&
         a.fadeOutSeconds == b.fadeOutSeconds && a.loudness == b.loudness;
}

// Renders what the conversion of `request` would write: from `pcm`, the
// whole input already decoded, or else from the file.
std::expected<RenderedExcerpt, ConversionResult> RenderPreview(
    const ConversionRequest& request, const std::shared_ptr<const PcmData>& pcm,
    const SoundLibraries& libraries) {
  // Without kept PCM the whole request runs against the file again; with it, only the excerpt is
  // rendered from memory.
  if (!pcm) return RenderRequest(request, libraries);
  // std::get requires request.input to hold a path; StartRender() always fills it from
  // m_setup.input.
  const auto& input = std::get<std::filesystem::path>(request.input);
  std::expected<RenderedExcerpt, ConversionFailure> rendered = RenderExcerpt(
      *pcm, TargetOf(request), libraries.resamplers, os::PathToUtf16(input.native()));
  // The failure becomes a ConversionResult, the same error type the file's path returns.
  if (!rendered) return std::unexpected(FailedResult(std::move(rendered.error())));
  return std::move(*rendered);
}

// The input's one reading, with the song's features read beside its
// overview.  A reading that finds no memory fails with the reason.
std::expected<ExcerptInputReading, ConversionFailure> ReadExcerptInput(
    WaveformDecoding decoding, const SoundLibraries& libraries) {
  // A bad_alloc anywhere in the reading, the features' growth included, becomes an ENOMEM failure
  // without a box.
  try {
    SongFeaturesListener features;
    // Registered before DecodeWaveform() so that the decoding feeds it as well; it lives in this
    // frame, which outlasts the decoding.
    decoding.listeners.push_back(&features);
    std::expected<WaveformSource, ConversionFailure> overview = DecodeWaveform(decoding, libraries);
    if (!overview) return std::unexpected(std::move(overview.error()));
    return ExcerptInputReading{.overview = std::move(*overview),
                               .features = std::move(features).Features()};
  } catch (const std::bad_alloc&) {
    return std::unexpected(FailureWithoutBox(
        os::SystemFailure(os::PathToUtf16(decoding.input.native()), "read", ENOMEM)));
  }
}

}  // namespace

ExcerptWindow::ExcerptWindow(const ExcerptWindowSetup& setup, const SoundLibraries& libraries,
                             os::MessageBoxes& boxes, os::SoundServer& soundServer,
                             QWidget* parent, std::size_t keepBudget)
    : QDialog(parent),
      m_setup(setup),
      m_libraries(libraries),
      m_boxes(boxes),
      m_limitSeconds(ExcerptLimitSeconds(setup.profile, setup.kind)),
      m_loudnessTarget(setup.excerpt.loudness.value_or(kDefaultLoudness)),
      m_player(new ExcerptPlayer(soundServer, this)) {
  setObjectName(QStringLiteral("excerptWindow"));
  setWindowTitle(QStringLiteral("範囲と音量"));
  setModal(true);
  CreateControls();
  // The input's length is not known yet, so only the limit clamps the asked values for now.
  SetExcerpt(setup.excerpt);

  connect(m_waveform, &WaveformStrips::startRequested, this, &ExcerptWindow::startRequested);
  // A value counts once typed (Enter, Tab), not at each key.
  connect(m_startField->Edit(), &QLineEdit::editingFinished, this, &ExcerptWindow::startEdited);
  connect(m_fadeInField->Edit(), &QLineEdit::editingFinished, this, &ExcerptWindow::fadesEdited);
  connect(m_fadeOutField->Edit(), &QLineEdit::editingFinished, this, &ExcerptWindow::fadesEdited);
  // Toggling the check asks again, with the loudness set or unset.
  connect(m_loudnessCheck, &QCheckBox::toggled, this, &ExcerptWindow::loudnessEdited);
  connect(m_loudnessField->Edit(), &QLineEdit::editingFinished, this,
          &ExcerptWindow::loudnessEdited);
  connect(m_playButton, &QPushButton::clicked, this, &ExcerptWindow::playClicked);
  connect(m_suggestButton, &QPushButton::clicked, this, &ExcerptWindow::suggestClicked);
  connect(m_buttonBox, &QDialogButtonBox::accepted, this, &ExcerptWindow::accept);
  connect(m_buttonBox, &QDialogButtonBox::rejected, this, &ExcerptWindow::reject);
  // The player counts seconds from the excerpt's start; the waveform takes times in the input.
  connect(m_player, &ExcerptPlayer::positionChanged, this,
          [this](double seconds) { m_waveform->SetPlayHead(m_excerpt.startSeconds + seconds); });
  connect(m_player, &ExcerptPlayer::stopped, this, &ExcerptWindow::playStopped);
  connect(m_player, &ExcerptPlayer::failed, this, &ExcerptWindow::PlayFailed);
  // A change of output re-evaluates whether ▶ is enabled and what the status line shows.
  connect(m_player, &ExcerptPlayer::outputsChanged, this, &ExcerptWindow::UpdateStatus);
  connect(&m_rendering, &QFutureWatcherBase::finished, this, &ExcerptWindow::renderDone);
  connect(&m_suggesting, &QFutureWatcherBase::finished, this, &ExcerptWindow::suggestionDone);
  // Single-shot and restarted by each change, so a render starts only after 150 ms with no further
  // change.
  m_renderSoon.setSingleShot(true);
  m_renderSoon.setInterval(kRenderDelayMs);
  connect(&m_renderSoon, &QTimer::timeout, this, &ExcerptWindow::StartRender);

  // Comes after every control exists and the excerpt is set, since the decoding's peaks and its
  // end update them.
  StartDecoding(keepBudget);
  m_waveform->setFocus();
}

// A decoding or render still running is let go: it uses only what it was
// handed and the libraries, and its result goes to no one.
ExcerptWindow::~ExcerptWindow() { m_cancelDecoding->store(true); }

// The controls in tab order.
void ExcerptWindow::CreateControls() {
  m_waveform = new WaveformStrips(m_limitSeconds, this);
  m_waveform->setObjectName(QStringLiteral("waveformStrips"));

  m_startField = new ExcerptField(QStringLiteral("start"), QStringLiteral("開始位置"), {}, this);
  m_suggestButton = new QPushButton(QStringLiteral("おすすめ"), this);
  m_suggestButton->setObjectName(QStringLiteral("suggestButton"));
  m_startField->PutBesideEdit(m_suggestButton);
  m_fadeInField = new ExcerptField(QStringLiteral("fadeIn"), QStringLiteral("フェードイン"),
                                   QStringLiteral("s"), this);
  m_fadeOutField = new ExcerptField(QStringLiteral("fadeOut"), QStringLiteral("フェードアウト"),
                                    QStringLiteral("s"), this);
  m_loudnessCheck = new QCheckBox(QStringLiteral("音量をそろえる"), this);
  m_loudnessCheck->setObjectName(QStringLiteral("loudnessCheck"));
  m_loudnessField = new ExcerptField(QStringLiteral("loudness"), QStringLiteral("目標の音量"),
                                     QStringLiteral("LUFS"), this);
  m_loudnessLabel = new QLabel(this);
  m_loudnessLabel->setObjectName(QStringLiteral("loudnessLabel"));
  m_loudnessLabel->setText(QStringLiteral("測定中…"));
  m_playButton = new QPushButton(kPlay, this);
  m_playButton->setObjectName(QStringLiteral("playButton"));
  m_playButton->setAccessibleName(QStringLiteral("再生"));
  m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
  m_buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
  QPushButton* ok = m_buttonBox->button(QDialogButtonBox::Ok);
  // Enter presses only the button that has the focus (keyPressEvent).
  for (QPushButton* button :
       {m_suggestButton, m_playButton, ok, m_buttonBox->button(QDialogButtonBox::Cancel)}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  m_statusLabel = new QLabel(this);
  m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
  UpdateStatus();  // ▶ waits for the input to decode

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("開始位置 (分:秒):"), m_startField);
  fields->addRow(QStringLiteral("フェードイン:"), m_fadeInField);
  fields->addRow(QStringLiteral("フェードアウト:"), m_fadeOutField);
  auto* loudnessRow = new QHBoxLayout;
  loudnessRow->addWidget(m_loudnessCheck);
  loudnessRow->addWidget(m_loudnessField, 1);
  loudnessRow->addWidget(m_loudnessLabel, 1);
  fields->addRow(QStringLiteral("音量:"), loudnessRow);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_playButton);
  bottom->addWidget(m_statusLabel, 1);
  bottom->addWidget(m_buttonBox);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_waveform, 1);
  layout->addLayout(fields);
  layout->addLayout(bottom);

  QWidget* order[] = {m_waveform,
                      m_startField->Edit(),
                      m_suggestButton,
                      m_fadeInField->Edit(),
                      m_fadeOutField->Edit(),
                      m_loudnessCheck,
                      m_loudnessField->Edit(),
                      m_playButton,
                      ok,
                      m_buttonBox->button(QDialogButtonBox::Cancel)};
  // Links each widget to the next: ten widgets, nine links, from the waveform to Cancel.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void ExcerptWindow::StartDecoding(std::size_t keepBudget) {
  // The cancel flag and the peak queue are shared and captured by value, so a worker still running
  // after the window closes keeps them alive.
  m_cancelDecoding = std::make_shared<std::atomic<bool>>(false);
  m_peaks = std::make_shared<PeakQueue>();
  WaveformDecoding decoding{
      .input = m_setup.input,
      .outputRate = m_setup.profile.sampleRate,
      .keepBudget = keepBudget,
      .cancelled = [cancel = m_cancelDecoding] { return cancel->load(); },
      .peaks = [queue = m_peaks](double secondsPerPeak, std::span<const PeakPair> peaks,
                                 double fractionRead) {
        // Runs on the decoding thread; the GUI thread sees these peaks only at its next poll.
        queue->Push(secondsPerPeak, peaks, fractionRead);
      }};
  m_peakPoll.setInterval(kPeakPollMs);
  connect(&m_peakPoll, &QTimer::timeout, this, &ExcerptWindow::takePeaks);
  connect(&m_decoding, &QFutureWatcherBase::finished, this, &ExcerptWindow::decodeFinished);
  m_peakPoll.start();
  m_decoding.setFuture(QtConcurrent::run(
      [decoding = std::move(decoding), &libraries = m_libraries] {
        return ReadExcerptInput(decoding, libraries);
      }));
}

void ExcerptWindow::takePeaks() {
  PeakQueue::Batch batch = m_peaks->Take();
  // A poll that finds nothing new leaves the waveform untouched.
  if (batch.peaks.empty()) return;
  m_waveform->AppendPeaks(batch.secondsPerPeak, batch.peaks, batch.fractionRead);
}

void ExcerptWindow::decodeFinished() {
  // The poll stops first, and one last take collects the peaks pushed after the previous poll.
  m_peakPoll.stop();
  takePeaks();
  std::expected<ExcerptInputReading, ConversionFailure> read = m_decoding.future().takeResult();
  if (!read) {
    // With m_readable false, SettingsChanged() no longer puts the measuring text back on the
    // loudness label.
    m_readable = false;
    // A decoding that the window ended goes to no one.
    if (m_cancelDecoding->load()) return;
    // The window says why on its status line; the boxes of the conversion
    // are for 変換する.
    m_inputTrouble =
        InputFailureStatus(m_setup.input, FailedResult(std::move(read.error())), true);
    m_loudnessLabel->setText(kNotMeasured);
    UpdateStatus();
    emit decodingFinished();
    return;
  }
  WaveformSource* decoded = &read->overview;
  m_inputSeconds = decoded->seconds;
  // PCM exists only when the decoding kept it; without it, every render reads the file again in
  // RenderPreview().
  if (decoded->pcm) m_pcm = std::make_shared<const PcmData>(std::move(*decoded->pcm));
  m_features = std::make_shared<const suggest::SongFeatures>(std::move(read->features));
  m_waveform->SetInputSeconds(decoded->seconds);
  // The start and the fades now stay inside the input.
  SetExcerpt(m_asked);
  // SetExcerpt() has just clamped a start asked past the end and shown the clamped value. The
  // field is made to show the asked time again and refused, unless it already holds a refused text
  // of its own.
  if (m_asked.startSeconds >= decoded->seconds && !m_startField->IsRefused()) {
    m_startField->ShowValue(FormatStartTime(m_asked.startSeconds), {});
    RefuseStartPastTheEnd();
  }
  // An input of zero seconds leaves nothing to render or suggest.
  if (decoded->seconds > 0.0) {
    StartRender();
    // A 「おすすめ」 pressed during decoding is applied now that the features exist.
    if (m_suggestionWanted) StartSuggestion();
  } else {
    m_inputTrouble = NoAudioStatus(m_setup.input);
    m_loudnessLabel->setText(kNotMeasured);
  }
  UpdateStatus();
  emit decodingFinished();
}

void ExcerptWindow::SetExcerpt(const ExcerptOptions& asked) {
  // m_asked keeps the unclamped request, so values clamped while the length was unknown are
  // clamped again once decodeFinished() knows it.
  m_asked = asked;
  // The target outlives unchecking: an unset loudness keeps the last target for when the box is
  // checked again.
  if (asked.loudness) m_loudnessTarget = *asked.loudness;
  m_excerpt = ClampExcerpt(asked, m_limitSeconds, m_inputSeconds);
  const double start = m_excerpt.startSeconds;
  m_waveform->SetExcerpt(m_excerpt, ExcerptLength(start, m_limitSeconds, m_inputSeconds));
  // Each field shows the value used, with a note when it differs from the value asked.
  m_startField->ShowValue(FormatStartTime(start), StartNote(asked.startSeconds, start));
  m_fadeInField->ShowValue(FadeText(m_excerpt.fadeInSeconds),
                           FadeNote(asked.fadeInSeconds, m_excerpt.fadeInSeconds));
  m_fadeOutField->ShowValue(FadeText(m_excerpt.fadeOutSeconds),
                            FadeNote(asked.fadeOutSeconds, m_excerpt.fadeOutSeconds));
  // Clamped here too, since m_loudnessTarget can hold an out-of-range typed value while the box is
  // unchecked and m_excerpt carries no loudness.
  const double target =
      std::clamp(m_loudnessTarget, kLowestLoudnessTarget, kHighestLoudnessTarget);
  m_loudnessField->ShowValue(LoudnessTargetText(target), LoudnessNote(m_loudnessTarget, target));
  m_loudnessField->setEnabled(asked.loudness.has_value());
  // Blocked so that setting the check does not fire loudnessEdited() and lead through Ask() back
  // into this method.
  const QSignalBlocker blockCheck(m_loudnessCheck);
  m_loudnessCheck->setChecked(asked.loudness.has_value());
  UpdateOkButton();
}

void ExcerptWindow::Ask(const ExcerptOptions& asked) {
  // Compares the used excerpt before and after, so a request that clamps to the same values
  // neither stops playback nor renders again.
  const ExcerptOptions used = m_excerpt;
  SetExcerpt(asked);
  if (!SameExcerpt(used, m_excerpt)) SettingsChanged();
}

void ExcerptWindow::UpdateOkButton() {
  // A refused loudness text blocks OK only while the loudness is in use.
  const bool refused = m_startField->IsRefused() || m_fadeInField->IsRefused() ||
                       m_fadeOutField->IsRefused() ||
                       (m_loudnessCheck->isChecked() && m_loudnessField->IsRefused());
  m_buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!refused);
}

// The pointer and the keys place the start where the window shows it.
void ExcerptWindow::startRequested(double seconds) {
  ExcerptOptions asked = m_asked;
  // Rounded to the millisecond, as the start field shows it: 65.25049 s becomes 65.250.
  asked.startSeconds = std::round(seconds * 1000.0) / 1000.0;
  // Clamped before Ask(), so that m_asked itself holds a start the input allows.
  asked.startSeconds = ClampExcerpt(asked, m_limitSeconds, m_inputSeconds).startSeconds;
  m_startField->TextRead();
  // A start placed by hand replaces any suggestion, whether pending or shown.
  ForgetSuggestion();
  Ask(asked);
}

void ExcerptWindow::startEdited() {
  // Enter and Tab both end the editing; a text unchanged since it was last read leaves everything
  // as it is.
  if (!m_startField->HasNewText()) return;
  const FieldReading seconds = ReadStartText(m_startField->Edit()->text());
  m_startField->TextRead();
  ForgetSuggestion();
  // A text that is not a time keeps the last start used; only OK is disabled.
  if (!seconds) {
    m_startField->Refuse(seconds.error());
    return UpdateOkButton();
  }
  // Once the length is known, a start at or past the end is refused instead of clamped; before
  // that, it is taken and clamped in decodeFinished().
  if (m_inputSeconds && *seconds >= *m_inputSeconds) return RefuseStartPastTheEnd();
  ExcerptOptions asked = m_asked;
  asked.startSeconds = *seconds;
  Ask(asked);
}

void ExcerptWindow::RefuseStartPastTheEnd() {
  m_startField->Refuse(StartPastTheEndReason(*m_inputSeconds));
  UpdateOkButton();
}

void ExcerptWindow::fadesEdited() {
  ExcerptOptions asked = m_asked;
  // Either field's editingFinished lands here, so both are checked; a field with no new text keeps
  // its asked value.
  const std::pair<ExcerptField*, double*> fades[] = {{m_fadeInField, &asked.fadeInSeconds},
                                                     {m_fadeOutField, &asked.fadeOutSeconds}};
  for (const auto& [field, seconds] : fades) {
    if (!field->HasNewText()) continue;
    const FieldReading reading = ReadFadeText(field->Edit()->text());
    field->TextRead();
    if (reading) {
      *seconds = *reading;
    } else {
      // A refused fade keeps its old asked value, while Ask() still applies the other field.
      field->Refuse(reading.error());
    }
  }
  Ask(asked);
}

void ExcerptWindow::loudnessEdited() {
  // The field is read only when its text changed, so a toggle of the check alone goes straight to
  // building the request.
  if (m_loudnessField->HasNewText()) {
    const FieldReading lufs = ReadLoudnessText(m_loudnessField->Edit()->text());
    m_loudnessField->TextRead();
    if (lufs) {
      m_loudnessTarget = *lufs;
    } else {
      m_loudnessField->Refuse(lufs.error());
    }
  }
  ExcerptOptions asked = m_asked;
  asked.loudness = m_loudnessCheck->isChecked() ? std::optional(m_loudnessTarget) : std::nullopt;
  Ask(asked);
}

void ExcerptWindow::SettingsChanged() {
  StopPlaying();
  // The label goes back to measuring only when a result had been kept and the input was readable;
  // an unreadable input keeps its not-measured text.
  if (m_rendered && m_readable) m_loudnessLabel->setText(QStringLiteral("測定中…"));
  // Dropping the old render makes ▶ wait for a fresh one.
  m_rendered.reset();
  // Nothing renders before decoding ends; decodeFinished() starts the first render itself.
  if (m_inputSeconds) m_renderSoon.start();
}

void ExcerptWindow::StartRender() {
  m_renderSoon.stop();
  // One render at a time: a render for older settings starts the next one
  // when it ends.
  if (m_rendering.isRunning() || !m_inputSeconds || m_inputTrouble || m_closed) return;
  // Records which settings this render is for, so that renderDone() can tell whether they still
  // apply.
  m_renderingFor = m_excerpt;
  const ConversionRequest request{.input = m_setup.input,
                                  .output = StandardOutput{},
                                  .profile = m_setup.profile,
                                  .kind = m_setup.kind,
                                  .excerpt = m_excerpt,
                                  .reporter = {.progress = {}, .traceLine = {}, .note = {}}};
  // m_pcm is captured as a shared pointer, which keeps the PCM alive for the worker even if the
  // window goes away.
  m_rendering.setFuture(QtConcurrent::run(
      [request, pcm = m_pcm, &libraries = m_libraries] {
        return RenderPreview(request, pcm, libraries);
      }));
}

void ExcerptWindow::renderDone() {
  RenderOutcome rendered = m_rendering.future().takeResult();
  // A render for settings that have changed since it started is discarded.
  const bool current = m_renderingFor && SameExcerpt(*m_renderingFor, m_excerpt);
  m_renderingFor.reset();
  if (!current) {
    // If the delay timer is running it starts the render itself; otherwise the current settings
    // are rendered now.
    if (!m_renderSoon.isActive()) StartRender();
    return;
  }
  if (rendered) {
    ShowMeasurement(*rendered);
    m_renderTrouble.reset();
  } else {
    m_loudnessLabel->setText(kNotMeasured);
    m_renderTrouble = InputFailureStatus(m_setup.input, rendered.error(), false);
  }
  UpdateStatus();
  // Kept even when it failed, so that ▶ shows the failure's box instead of rendering again.
  m_rendered = std::move(rendered);
  // A ▶ pressed while the render ran now plays, or shows why it cannot.
  if (m_playWhenRendered) PlayRendered();
  emit renderFinished();
}

void ExcerptWindow::playClicked() {
  // IsPlaying() also covers waiting for a render, so ■ cancels that wait too.
  if (IsPlaying()) return StopPlaying();
  m_playButton->setText(kStop);
  if (m_rendered) return PlayRendered();
  m_playWhenRendered = true;
  StartRender();
}

void ExcerptWindow::PlayRendered() {
  m_playWhenRendered = false;
  // Both callers reach here only with m_rendered set; the inner expected holds the render's
  // failure.
  if (!*m_rendered) {
    m_playButton->setText(kPlay);
    static_cast<void>(
        m_boxes.Show(os::ErrorBox(kCannotPlay, &m_ownerWindow, WhyOf(m_rendered->error()))));
    return;
  }
  const std::expected<void, PlaybackFailure> played =
      m_player->Play((*m_rendered)->samples, m_setup.profile.sampleRate);
  if (!played) return PlayFailed(played.error());
  // A successful play clears an earlier playback trouble from the status line.
  if (m_playTrouble) {
    m_playTrouble.reset();
    UpdateStatus();
  }
  // The head sits at the excerpt's start until the first position report, 40 ms later.
  m_waveform->SetPlayHead(m_excerpt.startSeconds);
}

void ExcerptWindow::PlayFailed(const PlaybackFailure& failure) {
  // Resets the head and ▶ without calling the player, which has either released the sound already
  // or never started it.
  playStopped();
  m_playTrouble = PlaybackStatus(failure.why, failure.noSoundServer);
  UpdateStatus();
  // The settings stay; ▶ tries the output again.
  static_cast<void>(m_boxes.Show(os::ErrorBox(kCannotPlay, &m_ownerWindow, failure.why)));
}

void ExcerptWindow::suggestClicked() {
  m_suggestionWanted = true;
  if (m_features) return StartSuggestion();
  // The decoding's end applies it.
  m_suggestionNote = SuggestionWaitingStatus();
  UpdateStatus();
}

void ExcerptWindow::StartSuggestion() {
  // One at a time: the one running applies when it ends.
  if (m_suggesting.isRunning()) return;
  m_suggesting.setFuture(QtConcurrent::run(
      [features = m_features, limit = m_limitSeconds]() -> SuggestionOutcome {
        try {
          return suggest::SuggestExcerpt(*features, limit);
        } catch (const std::bad_alloc&) {
          // nullopt marks running out of memory, and suggestionDone() reports it as such.
          return std::nullopt;
        }
      }));
}

void ExcerptWindow::suggestionDone() {
  // The result is taken even when it is no longer wanted.
  const SuggestionOutcome suggestion = m_suggesting.future().takeResult();
  // A start set by hand after the press clears m_suggestionWanted, and the suggestion is then
  // dropped.
  if (!m_suggestionWanted || m_closed) return;
  m_suggestionWanted = false;
  if (!suggestion) {
    m_suggestionNote = SuggestionWithoutMemoryStatus(m_setup.input);
    return UpdateStatus();
  }
  ExcerptOptions asked = m_asked;
  asked.startSeconds = suggestion->startSeconds;
  // What the start field held, even a refused text, gives way.
  m_startField->TextRead();
  Ask(asked);
  // Set after Ask(), so that the suggestion's own start change does not clear the note.
  m_suggestionNote = SuggestionStatus(m_setup.input, *suggestion);
  UpdateStatus();
}

void ExcerptWindow::ForgetSuggestion() {
  m_suggestionWanted = false;
  if (!m_suggestionNote) return;
  m_suggestionNote.reset();
  UpdateStatus();
}

void ExcerptWindow::UpdateStatus() {
  const bool output = m_player->OutputAvailable();
  // One status at a time, taken in this order: an unreadable input outranks everything, and a
  // missing output shows only when nothing else does.
  std::optional<ExcerptStatus> shown = m_inputTrouble     ? m_inputTrouble
                                       : m_renderTrouble  ? m_renderTrouble
                                       : m_suggestionNote ? m_suggestionNote
                                       : m_playTrouble    ? m_playTrouble
                                       : output           ? std::nullopt
                                                          : std::optional(NoOutputStatus());
  m_statusLabel->setText(shown ? shown->cause : QString());
  m_statusLabel->setToolTip(shown ? QString::fromStdString(shown->why.ToUserText()) : QString());
  // ▶ needs a decoded, readable input and an output; a render or playback trouble leaves it
  // enabled so it can be tried again.
  m_playButton->setEnabled(m_inputSeconds && !m_inputTrouble && output);
  m_playButton->setToolTip(m_inputTrouble ? m_inputTrouble->playTooltip
                           : output       ? QString()
                                          : NoOutputStatus().playTooltip);
  // Suggestions need a readable input; while decoding runs, the press is held until decoding ends.
  m_suggestButton->setEnabled(!m_inputTrouble);
  m_suggestButton->setToolTip(
      m_inputTrouble ? m_inputTrouble->cause
                     : QStringLiteral("曲のサビなど、繰り返される区間の先頭から始めます"));
}

bool ExcerptWindow::IsPlaying() const { return m_player->IsPlaying() || m_playWhenRendered; }

// The loudness before and after the gain, or, without a target, the
// loudness of the excerpt as it is.
void ExcerptWindow::ShowMeasurement(const RenderedExcerpt& rendered) {
  // A render with a target carries both measurements; one without a target is measured here, on
  // the GUI thread.
  if (rendered.loudness) {
    m_loudnessLabel->setText(QStringLiteral("測定値: 変換前 %1 → 変換後 %2")
                                 .arg(LoudnessText(rendered.loudness->before.integrated),
                                      LoudnessText(rendered.loudness->after.integrated)));
    return;
  }
  // When the measurement yields nothing, the label keeps the text it had.
  if (const std::optional<LoudnessReading> reading =
          MeasureLoudness(rendered.samples, m_setup.profile.sampleRate)) {
    m_loudnessLabel->setText(QStringLiteral("測定値: %1").arg(LoudnessText(reading->integrated)));
  }
}

void ExcerptWindow::playStopped() {
  m_waveform->SetPlayHead(std::nullopt);
  m_playButton->setText(kPlay);
}

void ExcerptWindow::StopPlaying() {
  // Clears a pending play first, since Stop() emits stopped() only when a sound is actually
  // playing.
  m_playWhenRendered = false;
  m_player->Stop();
  m_playButton->setText(kPlay);
}

void ExcerptWindow::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad's Enter carries KeypadModifier, so it counts as plain.
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     event->modifiers() == Qt::KeypadModifier;
  // Enter presses the push button that has the focus; in a field it only
  // ends the editing, so that a start can be typed and the next field
  // tabbed to.
  if (enter && plain) {
    // With any other widget focused, Enter is swallowed, so it never reaches QDialog's
    // default-button handling.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void ExcerptWindow::done(int result) {
  // From here on, render and suggestion results start no new work and leave the window as it is.
  m_closed = true;
  StopPlaying();
  m_renderSoon.stop();
  // The decoding is told to stop; when it finishes, it sees the flag and reports nothing.
  m_cancelDecoding->store(true);
  QDialog::done(result);
}
