#include "convert/convert_command.h"

#include <optional>
#include <string>

#include "convert/conversion_route.h"
#include "convert/input_checks.h"
#include "convert/path_text.h"
#include "convert/route_choice.h"
#include "convert/standard_input.h"
#include "os/message_boxes/message_detail.h"
#include "texts/messages.h"

namespace {

// Fails the command with `reason` for its summary, about `subject`.
ConvertOutcome Refuse(const std::u16string& subject, std::string reason) {
  const os::MessageSubject about(subject);
  os::NoteFailure("", std::move(reason));
  return ConvertOutcome::kFailed;
}

// The command up to its summary.
ConvertOutcome ConvertToOutput(const std::u16string& inputPath, ConvertFrontEnd& frontEnd) {
  if (inputPath.empty()) return ConvertOutcome::kNoInputFile;
  const bool standardInput = inputPath == kStandardInputPath && frontEnd.ReadsStandardInput();
  const std::u16string extension = GetPathExtension(inputPath);
  if (extension.empty() && !standardInput) return Refuse(inputPath, WhyNoRoute(inputPath));

  const std::u16string outputPath = frontEnd.ChooseOutputPath(inputPath);
  if (outputPath.empty()) return ConvertOutcome::kFailed;
  if (outputPath == kOutputCancelled) return ConvertOutcome::kCancelled;

  const ConversionRoute route =
      standardInput ? ConversionRoute::kStandardInput : ChooseConversionRoute(extension);
  if (route == ConversionRoute::kNone) return Refuse(inputPath, WhyNoRoute(inputPath));
  if (const auto sameFile = WhyOutputIsInput(inputPath, standardInput, outputPath)) {
    return Refuse(u"", *sameFile);
  }
  // The route may run on another thread: its noted reason comes back here.
  std::optional<os::MessageDetail> why;
  const bool written = frontEnd.RunConversion([&] {
    const bool converted = RunConversionRoute(route, frontEnd.Owner(), inputPath, outputPath);
    if (!converted) why = os::TakeNotedFailure();
    return converted;
  });
  if (why) {
    const os::MessageSubject about(why->subject);
    os::NoteFailure(why->step, why->reason);
  }
  return written ? ConvertOutcome::kWritten : ConvertOutcome::kFailed;
}

std::u16string_view SummaryText(ConvertOutcome outcome) {
  switch (outcome) {
    case ConvertOutcome::kNoInputFile: return texts::kNoInputFile;
    case ConvertOutcome::kCancelled: return texts::kConvertCancelled;
    case ConvertOutcome::kWritten: return texts::kConvertDone;
    case ConvertOutcome::kFailed: break;
  }
  return texts::kConvertFailed;
}

}  // namespace

ConvertOutcome RunConvertCommand(const std::u16string& inputPath, ConvertFrontEnd& frontEnd) {
  // A reason noted by earlier work is no reason of this command's.
  static_cast<void>(os::TakeNotedFailure());
  const ConvertOutcome outcome = ConvertToOutput(inputPath, frontEnd);
  const std::u16string_view summary = SummaryText(outcome);
  if (outcome == ConvertOutcome::kWritten) {
    os::ShowMessageBox({.text = std::u16string(summary),
                        .caption = std::u16string(texts::kDoneCaption),
                        .owner = frontEnd.Owner()});
  } else {
    // A route that failed without a box of its own noted why: the summary
    // carries it.
    os::ShowError(summary, frontEnd.Owner());
  }
  return outcome;
}
