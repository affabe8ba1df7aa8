#include "cli/convert_command.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "audio/model_profile.h"
#include "convert/convert_command.h"
#include "os/text/text_encoding.h"
#include "selection/app_state.h"

namespace {

// OUTPUT names a folder that exists: the kind's fixed file name inside it;
// anything else is the output file itself.
std::filesystem::path OutputFilePath(const std::string& output, int outputKind) {
  const std::filesystem::path path(output);
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) return path;
  return path / (outputKind == 1 ? "opening.dat" : "usersound.dat");
}

// The command line's output is decided before the command runs.
class CommandLineFrontEnd final : public ConvertFrontEnd {
 public:
  explicit CommandLineFrontEnd(std::u16string outputPath) : outputPath_(std::move(outputPath)) {}
  std::u16string ChooseOutputPath(const std::u16string&) override { return outputPath_; }

 private:
  std::u16string outputPath_;
};

}  // namespace

int ReportUsageError(const std::string& message) {
  std::cerr << "sonvexa-convert: " << message << "\n"
            << "Try 'sonvexa-convert --help'.\n";
  return kExitUsage;
}

int RunConvertCommandLine(const ConvertOptions& options) {
  const std::u16string model = os::Utf8ToUtf16(options.model);
  if (options.outputKind == 1 && !LookupModelProfile(model).openingAllowed) {
    return ReportUsageError("the model '" + options.model + "' has no opening sound");
  }
  // What the dialog's controls would hold.
  g_modelName = model;
  g_inputPath = os::Utf8ToUtf16(options.input);
  g_outputKind = options.outputKind;

  const std::filesystem::path outputPath = OutputFilePath(options.output, options.outputKind);
  std::error_code error;
  const bool outputExists =
      std::filesystem::exists(std::filesystem::symlink_status(outputPath, error));
  if (outputExists && !options.overwrite) {
    return ReportUsageError("'" + outputPath.string() + "' exists; use -y to replace it");
  }

  CommandLineFrontEnd frontEnd(os::Utf8ToUtf16(outputPath.string()));
  return RunConvertCommand(g_inputPath, frontEnd) == ConvertOutcome::kWritten ? kExitWritten
                                                                              : kExitFailed;
}
