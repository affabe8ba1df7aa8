// The Convert command: from the path in the edit to the written output file,
// ended by one summary box.  The command itself is the shared one; the
// dialog chooses the output with its folder picker, then runs the conversion
// off the GUI thread (ConversionWorker) with the dialog locked, and shows
// the summary when the work ends.
#include <QLineEdit>

#include <variant>

#include "app/sonvexa_dlg.h"
#include "convert/convert_command.h"

namespace {

class DialogFrontEnd final : public ConvertFrontEnd {
 public:
  explicit DialogFrontEnd(CSonvexaDlg& dialog) : dialog_(dialog) {}

  std::u16string ChooseOutputPath(const std::u16string& inputPath) override {
    return dialog_.ChooseOutputPath(inputPath);
  }
  os::OwnerWindow* Owner() override { return dialog_.OwnerWindow(); }

 private:
  CSonvexaDlg& dialog_;
};

}  // namespace

void CSonvexaDlg::OnConvert() {
  if (m_converting) return;
  // No drive poll while the command runs, up to the end of its summary box.
  m_pollTimer.stop();
  DialogFrontEnd frontEnd(*this);
  // The command reads the path from the edit itself.
  auto prepared = PrepareConversion(PathEdit()->text().toStdU16String(), frontEnd);
  if (const auto* outcome = std::get_if<ConvertOutcome>(&prepared)) {
    ShowConvertSummary(*outcome, OwnerWindow());
    m_pollTimer.start(kPollPeriodMs);
    return;
  }
  // Nothing may start another conversion or close the dialog while this one
  // runs: the dialog takes no input (its boxes stay usable) until the end.
  m_converting = true;
  m_focusBeforeConversion = focusWidget();
  setEnabled(false);
  static_cast<void>(m_conversion.Start(
      [conversion = std::get<PreparedConversion>(std::move(prepared)), owner = OwnerWindow()] {
        return RunPreparedConversion(conversion, owner);
      }));
}

void CSonvexaDlg::OnConversionFinished(const ConversionDone& done) {
  setEnabled(true);
  if (m_focusBeforeConversion) m_focusBeforeConversion->setFocus();
  ShowConvertSummary(done.outcome, OwnerWindow(), done.why);
  m_converting = false;
  m_pollTimer.start(kPollPeriodMs);
}
