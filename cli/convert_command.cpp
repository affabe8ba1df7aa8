/*
 * Runs a command-line conversion through the shared RunConvertCommand. After the usage checks, it
 * copies the options into the globals the dialog's controls would fill, then passes a
 * CommandLineFrontEnd that answers with the output path already decided. That front end wraps the
 * conversion in a ProgressLine and temporarily installs BoxesAfterTheLine as the message-box
 * service, so each box first moves the progress line out of the way.
 */
#include "cli/convert_command.h"

#include <iostream>
#include <variant>

#include "audio/excerpt.h"
#include "audio/model_profile.h"
#include "cli/model_name_check.h"
#include "cli/operands.h"
#include "cli/progress_line.h"
#include "convert/convert_command.h"
#include "os/files/output_file.h"
#include "os/files/output_path.h"
#include "os/message_boxes/message_boxes.h"
#include "os/service.h"
#include "os/text/text_encoding.h"
#include "selection/app_state.h"

namespace {

// Boxes shown while the progress line may show on standard error: the line
// makes way for each.
class BoxesAfterTheLine final : public os::MessageBoxes {
 public:
  BoxesAfterTheLine(os::MessageBoxes& boxes, progress::Listener& line)
      : boxes_(boxes), line_(line) {}
  // Clears the way on standard error, then hands the request unchanged to the wrapped service.
  os::MessageAnswer Show(const os::MessageBoxRequest& request) override {
    line_.BeforeLine(progress::Stream::kStandardError);
    return boxes_.Show(request);
  }

 private:
  os::MessageBoxes& boxes_;
  progress::Listener& line_;
};

// The command line's output is decided before the command runs; "-" as its
// input is standard input; a long conversion shows its progress on a
// terminal.
class CommandLineFrontEnd final : public ConvertFrontEnd {
 public:
  explicit CommandLineFrontEnd(std::u16string outputPath) : outputPath_(std::move(outputPath)) {}
  // The argument is ignored: the path was decided before the command ran.
  std::u16string ChooseOutputPath(const std::u16string&) override { return outputPath_; }
  bool ReadsStandardInput() const override { return true; }
  bool RunConversion(const std::function<bool()>& conversion) override {
    // The progress line is gone again before the summary.
    ProgressLine line(std::cerr, ProgressLine::OfStandardError());
    const progress::Listen listen(line);
    // Get() is read before useBoxes installs the wrapper, so boxes_ refers to the previous service
    // and Show does not call itself.
    BoxesAfterTheLine boxes(os::Service<os::MessageBoxes>::Get(), line);
    const os::Service<os::MessageBoxes>::Use useBoxes(boxes);
    // Locals are destroyed in reverse order on return: useBoxes, boxes, listen, then line.
    return conversion();
  }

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
  const auto modelName = CheckModelName(options.model);
  if (const auto* error = std::get_if<UsageError>(&modelName)) return ReportUsageError(error->message);
  const std::u16string model = os::Utf8ToUtf16(options.model);
  // outputKind 1 selects openingLimit below; a model whose profile disallows an opening sound is
  // refused before any work.
  if (options.outputKind == 1 && !LookupModelProfile(model).openingAllowed) {
    return ReportUsageError("the model '" + options.model + "' has no opening sound");
  }
  const ModelProfile profile = LookupModelProfile(model);
  const double limitSeconds =
      (options.outputKind == 1 ? profile.openingLimit : profile.userSoundLimit) / 2.0 /
      profile.sampleRate;
  for (const auto& [name, seconds] : {std::pair{"fade-in", options.excerpt.fadeInSeconds},
                                      std::pair{"fade-out", options.excerpt.fadeOutSeconds}}) {
    if (seconds > limitSeconds) {
      return ReportUsageError(std::string("the ") + name + " of " + DescribeTime(seconds) +
                              " is longer than the excerpt of " + DescribeTime(limitSeconds));
    }
  }
  const auto target = DecideOperands(options);
  if (const auto* error = std::get_if<UsageError>(&target)) return ReportUsageError(error->message);
  const std::string& outputPath = std::get<OutputTarget>(target).path;
  // When OUTPUT is standard output, KeepStandardOutputForContent must succeed, or this is a usage
  // error.
  if (outputPath == os::kStandardOutputPath && !os::KeepStandardOutputForContent()) {
    return ReportUsageError("standard output is not open");
  }
  const std::string& note = std::get<AcceptedModelName>(modelName).note;
  if (!note.empty()) std::cerr << note << '\n';

  // What the dialog's controls would hold.
  g_modelName = model;
  g_inputPath = os::PathToUtf16(options.input);
  g_outputKind = options.outputKind;
  g_excerpt = options.excerpt;

  CommandLineFrontEnd frontEnd(os::PathToUtf16(outputPath));
  return RunConvertCommand(g_inputPath, frontEnd) == ConvertOutcome::kWritten ? kExitWritten
                                                                              : kExitFailed;
}
