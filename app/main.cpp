// The dialog program: the window until the user closes it, then the end.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <expected>
#include <filesystem>
#include <iostream>
#include <span>
#include <system_error>
#include <optional>
#include <string>
#include <vector>

#include "app/file_argument.h"
#include "app/main_dialog.h"
#include "app/qt_file_pickers.h"
#include "app/qt_message_boxes.h"
#include "app/startup_check.h"
#include "convert/request.h"
#include "os/message_boxes/message_boxes.h"
#include "os/network/fetch.h"
#include "os/network/network_links.h"
#include "os/sound/media_reader_ffmpeg.h"
#include "os/sound/resampler_soxr.h"
#include "os/sound/sound_server_pulse.h"
#include "os/volumes/volumes.h"
#include "productlist/model_list.h"
#include "productlist/product_list_download.h"

int main(int argc, char** argv) {
  // Past the file-size limit a write then fails and is reported like a full
  // card, instead of the signal ending the process with a temporary file left.
  std::signal(SIGXFSZ, SIG_IGN);
  if (const std::optional<int> status = CheckBeforeQtStarts(argc, argv)) return *status;
  os::SoxrResamplerFactory resamplers;
  os::FfmpegMediaReaderFactory mediaReaders;
  const SoundLibraries soundLibraries{.resamplers = resamplers,
                                      .mediaReaders = mediaReaders};
  // What the model list's download uses outlives the application, whose end
  // waits for a download that is still running when the dialog closes.
  const os::http::CurlLibrary curl;
  const os::http::InterfaceLinks networkLinks;
  const ProductListServer makersList = MakersProductListServer(networkLinks);
  const os::Volumes runningSystem("/");
  // ▶'s sound server, watched from the start, so that the excerpt window
  // knows at once whether there is an output.
  os::PulseSoundServer soundServer("Sonvexa");

  QApplication application(argc, argv);
  // Qt has taken its own options out of argv: what is left is ours.
  std::error_code noFolder;
  const std::expected<std::optional<std::filesystem::path>, std::string> file =
      FileToOpen(std::span<const char* const>(argv + 1, argc - 1),
                 std::filesystem::current_path(noFolder));
  if (!file) {
    std::cerr << "sonvexa: " << file.error() << "\nTry 'sonvexa --help' for more information.\n";
    return 2;
  }
  QApplication::setApplicationName(QStringLiteral("sonvexa"));
  QGuiApplication::setDesktopFileName(QStringLiteral("sonvexa"));
  // Message boxes and pickers speak the user's language where Qt has it, and
  // draw their texts in the dialog's font.
  QTranslator qtTexts;
  if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(&qtTexts);
  }
  QApplication::setFont(MainDialogFont());

  QtMessageBoxes messageBoxes;
  QtFilePickers pickers;
  MainDialog dialog({.pickers = pickers,
                     .boxes = messageBoxes,
                     .volumes = runningSystem,
                     .libraries = soundLibraries,
                     .soundServer = soundServer},
                    [&makersList] { return LoadModelList(makersList); });
  // The file the program was started with is taken once the window shows,
  // so that a box about it has its owner.
  if (*file) {
    QTimer::singleShot(0, &dialog, [&dialog, &file] { dialog.OpenFile((*file)->native()); });
  }
  // Either way the dialog closes, the program has done its work.
  static_cast<void>(dialog.exec());
  return 0;
}
