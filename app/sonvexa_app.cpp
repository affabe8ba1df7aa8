#include "app/sonvexa_app.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>
#include <string>

#include "app/dialog_font.h"
#include "app/dialog_template.h"
#include "app/qt_file_pickers.h"
#include "app/qt_message_boxes.h"
#include "app/sonvexa_dlg.h"
#include "platform/message_boxes.h"
#include "productlist/model_list.h"

namespace {

// Keeps a message-box service installed for its own lifetime.
class InstalledMessageBoxes {
 public:
  explicit InstalledMessageBoxes(platform::MessageBoxes& service) {
    platform::InstallMessageBoxes(&service);
  }
  ~InstalledMessageBoxes() { platform::InstallMessageBoxes(nullptr); }
  InstalledMessageBoxes(const InstalledMessageBoxes&) = delete;
  InstalledMessageBoxes& operator=(const InstalledMessageBoxes&) = delete;
};

}  // namespace

CSonvexaApp::CSonvexaApp(int& argc, char** argv) : QApplication(argc, argv) {}

CSonvexaApp::~CSonvexaApp() = default;

bool CSonvexaApp::InitInstance() {
  setApplicationName(QStringLiteral("sonvexa"));
  setDesktopFileName(QStringLiteral("sonvexa"));
  // Message boxes and pickers speak the user's language where Qt has it, and
  // draw their texts in the dialog's font.
  QTranslator qtTexts;
  if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(&qtTexts);
  }
  setFont(ChooseDialogFont(QString::fromUtf16(kMainDialogTemplate.fontFamily.data(),
                                              static_cast<qsizetype>(kMainDialogTemplate.fontFamily.size())),
                           kMainDialogTemplate.fontPointSize));

  QtMessageBoxes messageBoxes;
  const InstalledMessageBoxes installed(messageBoxes);
  QtFilePickers pickers;
  CSonvexaDlg dialog(pickers, DownloadFromMaker());
  dialog.DoModal();
  return false;
}
