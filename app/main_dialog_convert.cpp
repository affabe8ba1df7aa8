// 変換する: from the path in the edit to the written output file, ended by one
// summary box.  The command itself is the shared one (convert/); the dialog
// chooses the output with its folder picker, then runs the conversion off
// the GUI thread (ConversionWorker) with the dialog locked, and shows the
// summary when the work ends.
#include <QLineEdit>
#include <QTimer>
#include <variant>

#include "app/main_dialog.h"
#include "convert/convert_command.h"
#include "os/text/text_encoding.h"
#include "selection/app_state.h"

namespace {

// The command's view of the dialog: the output it chooses, and the boxes'
// owner.
class DialogFrontEnd final : public ConvertFrontEnd {
 public:
  DialogFrontEnd(MainDialog& dialog, os::OwnerWindow* owner)
      : dialog_(dialog), owner_(owner) {}

  std::u16string ChooseOutputPath(const std::u16string& inputPath) override {
    const OutputChoice choice = dialog_.ChooseOutput(inputPath);
    if (!choice) {
      return choice.error() == NoOutput::kCancelled ? std::u16string(kOutputCancelled)
                                                    : std::u16string();
    }
    kind_ = choice->kind;
    return os::PathToUtf16(choice->path);
  }
  os::OwnerWindow* Owner() override { return owner_; }

  // The kind of the output chosen last.
  [[nodiscard]] SoundKind Kind() const { return kind_; }

 private:
  MainDialog& dialog_;
  os::OwnerWindow* owner_;
  SoundKind kind_ = SoundKind::kUserSound;
};

}  // namespace

void MainDialog::convertClicked() {
  if (m_converting) return;
  // No drive poll while the command runs, up to the end of its summary box.
  m_drivePoll->stop();
  DialogFrontEnd frontEnd(*this, OwnerWindow());
  auto prepared = PrepareConversion(m_pathEdit->text().toStdU16String(), frontEnd);
  if (const auto* outcome = std::get_if<ConvertOutcome>(&prepared)) {
    ShowConvertSummary(*outcome, OwnerWindow());
    m_drivePoll->start();
    return;
  }
  // Nothing may start another conversion or close the dialog while this one
  // runs: the dialog takes no input (its boxes stay usable) until the end.
  m_converting = true;
  m_focusBeforeConversion = focusWidget();
  setEnabled(false);
  // What the conversion reads of the user's choice, set while no other
  // work runs.
  g_modelName = m_modelName.toStdU16String();
  g_outputKind = frontEnd.Kind() == SoundKind::kOpening ? 1 : 0;
  static_cast<void>(m_conversion.Start(
      [conversion = std::get<PreparedConversion>(std::move(prepared)), owner = OwnerWindow()] {
        return RunPreparedConversion(conversion, owner);
      }));
}

void MainDialog::conversionFinished(const ConversionDone& done) {
  setEnabled(true);
  if (m_focusBeforeConversion) m_focusBeforeConversion->setFocus();
  ShowConvertSummary(done.outcome, OwnerWindow(), done.why);
  m_converting = false;
  m_drivePoll->start();
}
