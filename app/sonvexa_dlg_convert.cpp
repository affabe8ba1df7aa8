// The Convert command: from the path in the edit to the written output file,
// ended by one summary box.  The command itself is the shared one; the
// dialog chooses the output with its folder picker and runs the conversion
// off the GUI thread, under the busy cursor, so that the window keeps
// painting.
#include <QLineEdit>

#include "app/conversion_worker.h"
#include "app/override_cursor.h"
#include "app/sonvexa_dlg.h"
#include "convert/convert_command.h"

namespace {

class DialogFrontEnd final : public ConvertFrontEnd {
 public:
  explicit DialogFrontEnd(CSonvexaDlg& dialog) : dialog_(dialog) {}

  std::u16string ChooseOutputPath(const std::u16string& inputPath) override {
    return dialog_.ChooseOutputPath(inputPath);
  }
  bool RunConversion(const std::function<bool()>& conversion) override {
    // A long song takes a while: the dialog shows that it is busy.
    const OverrideCursor busy(Qt::WaitCursor);
    return RunOffGuiThread(&dialog_, conversion);
  }
  os::OwnerWindow* Owner() override { return dialog_.OwnerWindow(); }

 private:
  CSonvexaDlg& dialog_;
};

}  // namespace

void CSonvexaDlg::OnConvert() {
  // No drive poll while the command runs, up to the end of its summary box.
  m_pollTimer.stop();
  DialogFrontEnd frontEnd(*this);
  // The command reads the path from the edit itself.
  static_cast<void>(RunConvertCommand(PathEdit()->text().toStdU16String(), frontEnd));
  m_pollTimer.start(kPollPeriodMs);
}
