// "範囲と音量": the window in which the user chooses the excerpt that
// 変換する writes, hears it, and shapes it (fades, loudness).
//
// The input decodes off the GUI thread while the waveform fills in; the
// window may close at any time, which ends the decoding.  Once it has
// decoded, and shortly after each change of the settings, the excerpt is
// rendered as the conversion would write it (RenderExcerpt(), from the
// decoded input kept in memory when it was small enough, else from the
// file) off the GUI thread, and its loudness shown; ▶ plays that render, at
// once when it is ready.  What keeps ▶ from playing shows on the status line
// beside ▶, the why in its tooltip (excerpt_status.h): an input that
// cannot be read or holds no audio disables ▶, with the cause as its
// tooltip, and shows no box; a render or an output that fails when ▶ asks
// for it shows the box "音声を再生できません" with the why.  ▶ is enabled
// while the sound server has an output, and follows the server.
//
// Each field takes what is typed as typed: a value out of range is used
// as the nearest value allowed, with a note beside the field; a text that
// is no value stays, marked, with its reason, and OK waits until it is
// mended.  The window keeps the settings as asked for (AskedExcerpt()) and
// uses them kept inside the limit and the input (Excerpt()).
//
// 「おすすめ」 asks for the start of the suggested excerpt
// (suggest/excerpt_suggestion.h), found off the GUI thread in the features
// that the decoding read with the waveform, for the window's limit: the very
// start that `sonvexa-convert --start auto` takes, used inside the limit and
// the input as any start is.  The status line says where and why.  Pressed while the input still decodes, it waits for the
// decoding's end; the user's own moves of the start meanwhile win.  It is
// disabled, saying why, when the input cannot be read.
//
// OK keeps the settings, Cancel drops them; the window is opened with
// open() and tells its end by finished().
#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QTimer>
#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/excerpt_status.h"
#include "app/owner_window.h"
#include "audio/excerpt.h"
#include "audio/excerpt_rendering.h"
#include "audio/model_profile.h"
#include "audio/pcm_data.h"
#include "convert/request.h"
#include "convert/result.h"
#include "reading/waveform_overview.h"
#include "suggest/excerpt_suggestion.h"
#include "suggest/song_features.h"

// The window's one reading of its input: the overview that it draws and
// keeps, and beside it the song's features that 「おすすめ」 reads.
struct ExcerptInputReading {
  WaveformSource overview;
  suggest::SongFeatures features;
};

class ExcerptField;
class ExcerptPlayer;
struct PlaybackFailure;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class WaveformStrips;
namespace os {
class MessageBoxes;
class SoundServer;
}

// The decoded input's peaks on their way from the decoding thread.
class PeakQueue;

struct ExcerptWindowSetup {
  std::filesystem::path input;  // the file system's bytes
  ModelProfile profile;         // of the chosen model
  SoundKind kind = SoundKind::kUserSound;
  ExcerptOptions excerpt;       // the settings asked for, to start from
};

// Decoded input that the window keeps for previews, by default up to six
// minutes of 44.1 kHz stereo: with the program itself, well under 150 MiB.
inline constexpr std::size_t kPreviewKeepBudget = std::size_t{64} << 20;

class ExcerptWindow final : public QDialog {
  Q_OBJECT

 public:
  // `boxes` and `soundServer` must outlive the window, `libraries` the
  // QApplication too: a decoding or render that runs when the window goes
  // runs on with them, and the application's end waits for it.
  ExcerptWindow(const ExcerptWindowSetup& setup, const SoundLibraries& libraries,
                os::MessageBoxes& boxes, os::SoundServer& soundServer, QWidget* parent,
                std::size_t keepBudget = kPreviewKeepBudget);
  // Ends the decoding, without waiting for it or a render to end.
  ~ExcerptWindow() override;
  ExcerptWindow(const ExcerptWindow&) = delete;
  ExcerptWindow& operator=(const ExcerptWindow&) = delete;

  // The settings as they are used, kept inside the limit and the input.
  [[nodiscard]] const ExcerptOptions& Excerpt() const { return m_excerpt; }
  // The settings as the user asked for them, for a longer limit to bring
  // back.
  [[nodiscard]] const ExcerptOptions& AskedExcerpt() const { return m_asked; }
  // The input's length, once it has decoded to its end.
  [[nodiscard]] std::optional<double> InputSeconds() const { return m_inputSeconds; }
  // Whether the decoded input stayed in memory for previews.
  [[nodiscard]] bool KeepsInput() const { return m_pcm != nullptr; }
  // Whether ▶ is playing the excerpt now.
  [[nodiscard]] bool IsPlaying() const;

 signals:
  // The input decoded to its end, or failed to.
  void decodingFinished();
  // The excerpt of the current settings is rendered (or failed to be).
  void renderFinished();

 public slots:
  void startRequested(double seconds);
  void startEdited();
  void fadesEdited();
  void loudnessEdited();
  void playClicked();
  void suggestClicked();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private slots:
  void decodeFinished();
  void takePeaks();
  void renderDone();
  void playStopped();
  void suggestionDone();

 private:
  void CreateControls();
  void StartDecoding(std::size_t keepBudget);
  // Takes `asked` as the settings asked for and shows them, kept inside the
  // limit and the input, in every control, with a note where they differ.
  void SetExcerpt(const ExcerptOptions& asked);
  // The user asked for `asked`: it is shown, and heard once it changes what
  // is used.
  void Ask(const ExcerptOptions& asked);
  // A start at or after the input's end: the start field says so.
  void RefuseStartPastTheEnd();
  // OK while no field in use holds a refused text.
  void UpdateOkButton();
  void ShowMeasurement(const RenderedExcerpt& rendered);
  // The settings changed: what was rendered or playing is for others.
  void SettingsChanged();
  void StartRender();
  void PlayRendered();
  void StopPlaying();
  // The output refused the excerpt, or gave up playing it.
  void PlayFailed(const PlaybackFailure& failure);
  // Finds the suggestion in the features, off the GUI thread.
  void StartSuggestion();
  // The user placed the start: a suggestion asked for is no longer wanted,
  // and the status line no longer speaks of it.
  void ForgetSuggestion();
  // Shows on the status line the first trouble of the input, the render,
  // then what 「おすすめ」 did, then the output's trouble; enables ▶ while
  // the input has decoded with audio and the system has an output, and
  // 「おすすめ」 unless the input cannot be read, their tooltips saying why
  // not.
  void UpdateStatus();

  using RenderOutcome = std::expected<RenderedExcerpt, ConversionResult>;
  // Unset: no memory was left to find it.
  using SuggestionOutcome = std::optional<suggest::ExcerptSuggestion>;

  ExcerptWindowSetup m_setup;
  const SoundLibraries& m_libraries;
  os::MessageBoxes& m_boxes;
  os::OwnerWindow m_ownerWindow{this};
  const double m_limitSeconds;

  ExcerptOptions m_asked;
  // The loudness target asked for, kept while 音量をそろえる is off.
  double m_loudnessTarget;
  ExcerptOptions m_excerpt;  // m_asked, kept inside the limit and the input
  std::optional<double> m_inputSeconds;
  std::shared_ptr<const PcmData> m_pcm;  // the whole input, when kept
  bool m_readable = true;                // false once the decoding failed
  // What keeps ▶ from playing: the input (unreadable, no audio), the
  // render of the current settings, the output's last failure.
  std::optional<ExcerptStatus> m_inputTrouble;
  std::optional<ExcerptStatus> m_renderTrouble;
  std::optional<ExcerptStatus> m_playTrouble;
  // What the status line says of 「おすすめ」: where it put the start and
  // why, or that it waits for the input.
  std::optional<ExcerptStatus> m_suggestionNote;
  // The song's features, once the input has decoded.
  std::shared_ptr<const suggest::SongFeatures> m_features;
  bool m_suggestionWanted = false;  // 「おすすめ」 was pressed, not yet applied

  WaveformStrips* m_waveform = nullptr;
  ExcerptField* m_startField = nullptr;
  QPushButton* m_suggestButton = nullptr;
  ExcerptField* m_fadeInField = nullptr;
  ExcerptField* m_fadeOutField = nullptr;
  QCheckBox* m_loudnessCheck = nullptr;
  ExcerptField* m_loudnessField = nullptr;
  QLabel* m_loudnessLabel = nullptr;
  QPushButton* m_playButton = nullptr;
  QLabel* m_statusLabel = nullptr;
  QDialogButtonBox* m_buttonBox = nullptr;
  ExcerptPlayer* m_player = nullptr;

  std::shared_ptr<std::atomic<bool>> m_cancelDecoding;
  std::shared_ptr<PeakQueue> m_peaks;
  QTimer m_peakPoll;
  QFutureWatcher<std::expected<ExcerptInputReading, ConversionFailure>> m_decoding;
  QFutureWatcher<RenderOutcome> m_rendering;
  QFutureWatcher<SuggestionOutcome> m_suggesting;
  std::optional<ExcerptOptions> m_renderingFor;  // while a render runs
  // The render of the current settings, once it is done.
  std::optional<RenderOutcome> m_rendered;
  // A render starts once the settings have rested this long.
  QTimer m_renderSoon;
  bool m_playWhenRendered = false;  // ▶ waits for the render
  bool m_closed = false;            // no render starts once OK or Cancel closed it
};
