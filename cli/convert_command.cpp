#include "cli/convert_command.h"

#include <iostream>
#include <variant>

#include "selection/app_state.h"
#include "audio/model_profile.h"
#include "cli/model_name_check.h"
#include "cli/output_target.h"
#include "convert/path_text.h"
#include "convert/route_choice.h"
#include "convert/conversion_route.h"
#include "os/files/output_file.h"
#include "os/files/output_path.h"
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

}  // namespace

int ReportUsageError(const std::string& message) {
  std::cerr << "sonvexa-convert: " << message << "\n"
            << "Try 'sonvexa-convert --help'.\n";
  return kExitUsage;
}

int RunConvertCommand(const ConvertOptions& options) {
  const auto modelName = CheckModelName(options.model);
  if (const auto* error = std::get_if<UsageError>(&modelName)) return ReportUsageError(error->message);
  const std::u16string model = os::Utf8ToUtf16(options.model);
  if (options.outputKind == 1 && !LookupModelProfile(model).openingAllowed) {
    return ReportUsageError("the model '" + options.model + "' has no opening sound");
  }
  const auto target = DecideOutputTarget(options.output, options.outputKind, options.overwrite);
  if (const auto* error = std::get_if<UsageError>(&target)) return ReportUsageError(error->message);
  const std::string& outputPath = std::get<OutputTarget>(target).path;
  if (outputPath == os::kStandardOutputPath && !os::KeepStandardOutputForContent()) {
    return ReportUsageError("standard output is not open");
  }
  const std::string& note = std::get<AcceptedModelName>(modelName).note;
  if (!note.empty()) std::cerr << note << '\n';
  g_modelName = model;
  g_inputPath = os::PathToUtf16(options.input);

  // The same checks, in the same order, as the dialog's Convert command.
  if (g_inputPath.empty()) {
    os::ShowError(u"音楽ファイルが選択されていません");
    return kExitFailed;
  }
  const std::u16string extension = GetPathExtension(g_inputPath);
  if (extension.empty()) return ReportSummary(false);

  g_outputKind = options.outputKind;

  const ConversionRoute route = ChooseConversionRoute(extension);
  if (route == ConversionRoute::kNone) return ReportSummary(false);
  return ReportSummary(RunConversionRoute(route, g_inputPath,
                                          os::PathToUtf16(outputPath)));
}
