#include "convert/convert_command.h"

#include <optional>
#include <string>

#include "convert/conversion_route.h"
#include "convert/input_checks.h"
#include "convert/path_text.h"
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

std::variant<ConvertOutcome, PreparedConversion> PrepareConversion(
    const std::u16string& inputPath, ConvertFrontEnd& frontEnd) {
  // A reason noted by earlier work is no reason of this command's.
  static_cast<void>(os::TakeNotedFailure());
  if (inputPath.empty()) return ConvertOutcome::kNoInputFile;
  const bool standardInput = inputPath == kStandardInputPath && frontEnd.ReadsStandardInput();
  const std::u16string extension = GetPathExtension(inputPath);
  if (extension.empty() && !standardInput) return Refuse(inputPath, WhyNoRoute(inputPath));

  std::u16string outputPath = frontEnd.ChooseOutputPath(inputPath);
  if (outputPath.empty()) return ConvertOutcome::kFailed;
  if (outputPath == kOutputCancelled) return ConvertOutcome::kCancelled;

  const ConversionRoute route =
      standardInput ? ConversionRoute::kStandardInput : ChooseConversionRoute(extension);
  if (route == ConversionRoute::kNone) return Refuse(inputPath, WhyNoRoute(inputPath));
  if (const auto sameFile = WhyOutputIsInput(inputPath, standardInput, outputPath)) {
    return Refuse(u"", *sameFile);
  }
  return PreparedConversion{
      .route = route, .inputPath = inputPath, .outputPath = std::move(outputPath)};
}

ConversionDone RunPreparedConversion(const PreparedConversion& conversion,
                                     os::OwnerWindow* owner) {
  // The thread may have run other work before (a pool's thread does): its
  // reasons are no reasons of this conversion's.
  static_cast<void>(os::TakeNotedFailure());
  if (RunConversionRoute(conversion.route, owner, conversion.inputPath, conversion.outputPath)) {
    return {.outcome = ConvertOutcome::kWritten, .why = {}};
  }
  // The reason goes back with the result, to the thread that shows the
  // summary.
  std::optional<os::MessageDetail> noted = os::TakeNotedFailure();
  return {.outcome = ConvertOutcome::kFailed, .why = noted.value_or(os::MessageDetail{})};
}

void ShowConvertSummary(ConvertOutcome outcome, os::OwnerWindow* owner,
                        const os::MessageDetail& why) {
  const std::u16string_view summary = SummaryText(outcome);
  if (outcome == ConvertOutcome::kWritten) {
    os::ShowMessageBox({.text = std::u16string(summary),
                        .caption = std::u16string(texts::kDoneCaption),
                        .owner = owner});
  } else {
    // A route that failed without a box of its own said why: the summary
    // carries it.
    os::ShowError(summary, owner, why);
  }
}

ConvertOutcome RunConvertCommand(const std::u16string& inputPath, ConvertFrontEnd& frontEnd) {
  const auto prepared = PrepareConversion(inputPath, frontEnd);
  if (const auto* outcome = std::get_if<ConvertOutcome>(&prepared)) {
    ShowConvertSummary(*outcome, frontEnd.Owner());
    return *outcome;
  }
  ConversionDone done;
  static_cast<void>(frontEnd.RunConversion([&] {
    done = RunPreparedConversion(std::get<PreparedConversion>(prepared), frontEnd.Owner());
    return done.outcome == ConvertOutcome::kWritten;
  }));
  ShowConvertSummary(done.outcome, frontEnd.Owner(), done.why);
  return done.outcome;
}
