// The Convert command: from the path in the edit to the written output file,
// ended by one summary box.  The command itself is the shared one; the
// dialog chooses the output with its folder picker, then runs the conversion
// off the GUI thread (ConversionWorker) with the dialog locked, and shows
// the result's boxes when the work ends.
#include <QLineEdit>

#include "app/sonvexa_dlg.h"
#include "convert/convert_command.h"
#include "os/message_boxes/message_boxes.h"

void CSonvexaDlg::OnConvert() {
  if (m_converting) return;
  // No drive poll while the command runs, up to the end of its summary box.
  m_pollTimer.stop();
  const auto endWith = [this](const ConversionResult& result) {
    ShowResult(result);
    m_pollTimer.start(kPollPeriodMs);
  };
  // The command reads the path from the edit itself.
  const std::u16string inputText = PathEdit()->text().toStdU16String();
  const std::expected<std::filesystem::path, ConversionResult> input =
      PathOfText(inputText, PathRole::kInput);
  if (!input) return endWith(input.error());
  if (std::optional<ConversionResult> ended = CheckInputBeforeOutput(*input)) {
    return endWith(*ended);
  }
  const OutputChoice choice = ChooseOutputPath(inputText);
  if (choice.cancelled) return endWith(EndedResult(ConversionOutcome::kCancelled));
  if (choice.path.empty()) return endWith(EndedResult(ConversionOutcome::kFailed));
  const std::expected<std::filesystem::path, ConversionResult> output =
      PathOfText(choice.path, PathRole::kOutput);
  if (!output) return endWith(output.error());

  ConversionRequest request{
      .input = *input,
      .output = *output,
      .profile = LookupModelProfile(m_modelName),
      .kind = choice.kind,
      .excerpt = {}};
  request.reporter.progress = m_conversion.ProgressCallback();
  // Nothing may start another conversion or close the dialog while this one
  // runs: the dialog takes no input (its boxes stay usable) until the end.
  m_converting = true;
  m_focusBeforeConversion = focusWidget();
  setEnabled(false);
  static_cast<void>(m_conversion.Start(
      [request = std::move(request), &libraries = m_libraries] { return Convert(request, libraries); }));
}

void CSonvexaDlg::OnConversionFinished(const ConversionResult& result) {
  setEnabled(true);
  if (m_focusBeforeConversion) m_focusBeforeConversion->setFocus();
  ShowResult(result);
  m_converting = false;
  m_pollTimer.start(kPollPeriodMs);
}

void CSonvexaDlg::ShowResult(const ConversionResult& result) {
  for (const os::BoxMessage& message : result.messages) {
    static_cast<void>(os::ShowMessageBox(os::RequestFor(message, OwnerWindow())));
  }
}
