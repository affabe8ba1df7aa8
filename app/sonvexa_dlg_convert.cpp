// The Convert command: from the path in the edit to the written output file,
// ended by one summary box.
#include <QLineEdit>

#include "app/conversion_worker.h"
#include "app/override_cursor.h"
#include "app/sonvexa_dlg.h"
#include "audio/conversion_routines.h"
#include "convert/path_text.h"
#include "convert/route_choice.h"
#include "mp3/convert_mp3_file.h"
#include "os/message_boxes/message_boxes.h"

namespace {

constexpr std::u16string_view kNoInputFile = u"音楽ファイルが選択されていません";
constexpr std::u16string_view kFailed = u"出力に失敗しました";
constexpr std::u16string_view kCancelled = u"変換をキャンセルしました";
constexpr std::u16string_view kDone = u"出力が完了しました";

}  // namespace

void CSonvexaDlg::OnConvert() {
  // No drive poll while the command runs, up to the end of its summary box.
  m_pollTimer.stop();
  const std::u16string_view summary = ConvertToOutput();
  os::ShowMessageBox({.text = std::u16string(summary),
                            .caption = summary == kDone ? u"終了" : u"ERROR",
                            .buttons = os::MessageButtons::Ok,
                            .icon = os::MessageIcon::None,
                            .owner = OwnerWindow()});
  m_pollTimer.start(kPollPeriodMs);
}

std::u16string_view CSonvexaDlg::ConvertToOutput() {
  const std::u16string inputPath = PathEdit()->text().toStdU16String();
  if (inputPath.empty()) return kNoInputFile;
  const std::u16string extension = GetPathExtension(inputPath);
  if (extension.empty()) return kFailed;

  const std::u16string outputPath = ChooseOutputPath(inputPath);
  if (outputPath.empty()) return kFailed;
  if (outputPath == kOutputCancelled) return kCancelled;

  const ConversionRoute route = ChooseConversionRoute(extension);
  if (route == ConversionRoute::kNone) return kFailed;
  bool written = false;
  {
    // A long song takes a while: the dialog shows that it is busy and keeps
    // painting while the work runs on a thread of its own.
    const OverrideCursor busy(Qt::WaitCursor);
    written = RunOffGuiThread(this, [&] {
      return route == ConversionRoute::kMp3
                 ? ConvertMp3File(inputPath, outputPath)
                 : ConvertWavFile(OwnerWindow(), inputPath, outputPath);
    });
  }
  return written ? kDone : kFailed;
}
