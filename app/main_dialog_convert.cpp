// 変換する: from the path in the edit to the written output file, ended by one
// summary box.  The checks and the conversion are the shared ones
// (convert/); the dialog chooses the output with its folder picker, builds
// the request, runs the conversion off the GUI thread (BackgroundConversion)
// with the dialog locked, and shows the result's boxes when the work ends.
#include <QLineEdit>
#include <QTimer>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "app/main_dialog.h"
#include "convert/command_steps.h"
#include "os/message_boxes/message_boxes.h"

void MainDialog::convertClicked() {
  if (m_converting) return;
  // No drive poll while the command runs, up to the end of its summary box.
  m_drivePoll->stop();
  const auto endWith = [this](const ConversionResult& result) {
    ShowResult(result);
    m_drivePoll->start();
  };
  const std::u16string inputText = m_pathEdit->text().toStdU16String();
  const std::expected<std::filesystem::path, ConversionResult> input =
      PathOfText(inputText, PathRole::kInput);
  if (!input) return endWith(input.error());
  if (std::optional<ConversionResult> ended = CheckInputBeforeOutput(*input)) {
    return endWith(*ended);
  }
  const OutputChoice choice = ChooseOutput(inputText);
  if (!choice) {
    return endWith(choice.error().cancelled ? EndedResult(ConversionOutcome::kCancelled)
                                            : FailedResult(FailureWithoutBox(choice.error().why)));
  }
  ConversionRequest request{.input = *input,
                            .output = std::filesystem::path(choice->path),
                            .profile = LookupModelProfile(m_modelName.toStdU16String()),
                            .kind = choice->kind,
                            .excerpt = ExcerptFor(choice->kind),
                            .reporter = {}};
  request.reporter.progress = m_conversion.ProgressCallback();
  // Nothing may start another conversion or close the dialog while this one
  // runs: the dialog takes no input (its boxes stay usable) until the end.
  m_converting = true;
  m_focusBeforeConversion = focusWidget();
  setEnabled(false);
  static_cast<void>(m_conversion.Start(
      [request = std::move(request), &libraries = m_libraries] { return Convert(request, libraries); }));
}

void MainDialog::conversionFinished(const ConversionResult& result) {
  setEnabled(true);
  if (m_focusBeforeConversion) m_focusBeforeConversion->setFocus();
  ShowResult(result);
  m_converting = false;
  m_drivePoll->start();
}

void MainDialog::ShowResult(const ConversionResult& result) {
  for (const os::BoxMessage& message : result.messages) {
    static_cast<void>(m_boxes.Show(os::RequestFor(message, OwnerWindow())));
  }
}
