#include "convert/convert_command.h"

#include "convert/conversion_route.h"
#include "convert/path_text.h"
#include "convert/route_choice.h"
#include "texts/messages.h"

namespace {

// The command up to its summary.
ConvertOutcome ConvertToOutput(const std::u16string& inputPath, ConvertFrontEnd& frontEnd) {
  if (inputPath.empty()) return ConvertOutcome::kNoInputFile;
  const std::u16string extension = GetPathExtension(inputPath);
  if (extension.empty()) return ConvertOutcome::kFailed;

  const std::u16string outputPath = frontEnd.ChooseOutputPath(inputPath);
  if (outputPath.empty()) return ConvertOutcome::kFailed;
  if (outputPath == kOutputCancelled) return ConvertOutcome::kCancelled;

  const ConversionRoute route = ChooseConversionRoute(extension);
  if (route == ConversionRoute::kNone) return ConvertOutcome::kFailed;
  const bool written = frontEnd.RunConversion([&] {
    return RunConversionRoute(route, frontEnd.Owner(), inputPath, outputPath);
  });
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
