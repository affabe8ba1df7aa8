/*
 * Sets the application's name, Qt's own translations and the dialog font, then installs the
 * dialog's message-box, file-picker and product-list services and runs the main dialog modally
 * once. Each service object and its Use are locals of InitInstance, so the services stay installed
 * exactly while the dialog runs.
 */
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
#include "os/message_boxes/message_boxes.h"
#include "os/service.h"
#include "productlist/model_list.h"

CSonvexaApp::CSonvexaApp(int& argc, char** argv) : QApplication(argc, argv) {}

CSonvexaApp::~CSonvexaApp() = default;

bool CSonvexaApp::InitInstance(const SoundLibraries& libraries) {
  setApplicationName(QStringLiteral("sonvexa"));
  setDesktopFileName(QStringLiteral("sonvexa"));
  // Message boxes and pickers speak the user's language where Qt has it, and
  // draw their texts in the dialog's font.
  QTranslator qtTexts;
  // The translator is installed only if the qtbase translation for the system locale loads; as a
  // local it lives until the dialog has closed.
  if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(&qtTexts);
  }
  setFont(ChooseDialogFont(QString::fromUtf16(kMainDialogTemplate.fontFamily.data(),
                                              static_cast<qsizetype>(kMainDialogTemplate.fontFamily.size())),
                           kMainDialogTemplate.fontPointSize));

  // The dialog's own services; the system's are installed by main().
  QtMessageBoxes messageBoxes;
  // Each Use is declared after its service object, so it is destroyed first and the service never
  // outlives its registration.
  const os::Service<os::MessageBoxes>::Use useMessageBoxes(messageBoxes);
  QtFilePickers pickers;
  const os::Service<FilePickers>::Use usePickers(pickers);
  ProductListAt makersList;
  const os::Service<ProductListSource>::Use useMakersList(makersList);
  CSonvexaDlg dialog(libraries);
  dialog.DoModal();
  // The dialog's result is not used.
  return false;
}
