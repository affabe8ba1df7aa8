#include "cli/convert_command.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <system_error>

#include "selection/app_state.h"
#include "audio/model_profile.h"
#include "cli/progress_line.h"
#include "convert/path_text.h"
#include "convert/route_choice.h"
#include "convert/conversion_route.h"
#include "os/message_boxes/message_boxes.h"
#include "os/text/text_encoding.h"

namespace {

int ReportSummary(bool written) {
  if (written) {
    os::ShowMessageBox({.text = u"出力が完了しました", .caption = u"終了"});
    return kExitWritten;
  }
  os::ShowError(u"出力に失敗しました");
  return kExitFailed;
}

// OUTPUT names a folder that exists: the kind's fixed file name inside it;
// anything else is the output file itself.
std::filesystem::path OutputFilePath(const std::string& output, int outputKind) {
  const std::filesystem::path path(output);
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) return path;
  return path / (outputKind == 1 ? "opening.dat" : "usersound.dat");
}

}  // namespace

int ReportUsageError(const std::string& message) {
  std::cerr << "sonvexa-convert: " << message << "\n"
            << "Try 'sonvexa-convert --help'.\n";
  return kExitUsage;
}

int RunConvertCommand(const ConvertOptions& options) {
  const std::u16string model = os::Utf8ToUtf16(options.model);
  if (options.outputKind == 1 && !LookupModelProfile(model).openingAllowed) {
    return ReportUsageError("the model '" + options.model + "' has no opening sound");
  }
  g_modelName = model;
  g_inputPath = os::Utf8ToUtf16(options.input);

  // The same checks, in the same order, as the dialog's Convert command.
  if (g_inputPath.empty()) {
    os::ShowError(u"音楽ファイルが選択されていません");
    return kExitFailed;
  }
  const std::u16string extension = GetPathExtension(g_inputPath);
  if (extension.empty()) return ReportSummary(false);

  const std::filesystem::path outputPath = OutputFilePath(options.output, options.outputKind);
  std::error_code error;
  const bool outputExists = std::filesystem::exists(std::filesystem::symlink_status(outputPath, error));
  if (outputExists && !options.overwrite) {
    return ReportUsageError("'" + outputPath.string() + "' exists; use -y to replace it");
  }
  g_outputKind = options.outputKind;

  const ConversionRoute route = ChooseConversionRoute(extension);
  if (route == ConversionRoute::kNone) return ReportSummary(false);
  bool written = false;
  {
    ProgressLine line(std::cerr, ::isatty(STDERR_FILENO) == 1);
    const progress::Listen listen(line);
    written = RunConversionRoute(route, g_inputPath, os::Utf8ToUtf16(outputPath.string()));
  }  // the progress line is gone before the summary
  return ReportSummary(written);
}
