/*
 * Turns parsed convert options into one conversion and an exit status. RunConvertCommandLine
 * refuses bad input in a fixed order (model name, opening sound, fade lengths, operands, standard
 * output, --start auto on standard input), then builds a ConversionRequest for RunShowingProgress.
 * That helper routes progress, trace lines and notes through one ProgressLine so no text lands on
 * top of it. Result boxes print after the progress line is gone, and the outcome becomes status 0
 * or 1.
 */
#include "cli/command_run.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <variant>

#include "audio/excerpt.h"
#include "audio/model_profile.h"
#include "cli/model_name_check.h"
#include "cli/operands.h"
#include "cli/progress_line.h"
#include "cli/trace_lines.h"
#include "convert/command_steps.h"
#include "convert/excerpt_suggestion_reading.h"
#include "os/files/output_file.h"
#include "os/files/output_path.h"
#include "os/message_boxes/console_message_boxes.h"

namespace {

// Runs the command on `request` while a long conversion shows its progress
// on standard error's terminal; every other line written meanwhile finds
// the progress line out of its way.  The trace lines go to `traceLines`.
// With `suggestStart`, the input is read once for the suggestion first,
// and the excerpt starts where it says.
ConversionResult RunShowingProgress(ConversionRequest request, bool suggestStart,
                                    const SoundLibraries& libraries,
                                    TraceLines& traceLines) {
  // Checked before the ProgressLine exists, so this failure returns without a progress line ever
  // being drawn.
  if (std::optional<ConversionResult> ended = CheckInputBeforeOutput(request.input)) {
    return std::move(*ended);
  }
  ProgressLine line(std::cerr, ProgressLine::OfStandardError());
  // The lambdas hold `line` and `traceLines` by reference, so they are valid only while this
  // function runs, which covers SuggestExcerptFor and Convert.
  request.reporter = {
      .progress = [&line](progress::Step step, double done) { line.OnProgress(step, done); },
      .traceLine =
          [&line, &traceLines](std::string_view text) {
            line.BeforeLine(ProgressLine::Stream::kStandardOutput);
            // Write returns the text it could not put on its stream; when some is left, the line
            // makes way on standard error too and the leftover goes there.
            const std::string lost = traceLines.Write(text);
            if (lost.empty()) return;
            line.BeforeLine(ProgressLine::Stream::kStandardError);
            progress::WriteToStandardError(lost);
          },
      .note =
          [&line](std::string_view text) {
            line.BeforeLine(ProgressLine::Stream::kStandardError);
            progress::WriteToStandardError(text);
          }};
  // The suggestion reads the input once before Convert reads it again, which is why
  // RunConvertCommandLine refuses --start auto with standard input.
  if (suggestStart) {
    std::expected<suggest::ExcerptSuggestion, ConversionResult> suggestion =
        SuggestExcerptFor(request, libraries);
    // A failed suggestion ends the run with its own result; no conversion is attempted.
    if (!suggestion) return std::move(suggestion.error());
    request.excerpt.startSeconds = suggestion->startSeconds;
    // A time that --start takes again, to reuse or nudge.
    request.reporter.Note("sonvexa-convert: --start auto chose " +
                          DescribeTime(suggestion->startSeconds) + " (" +
                          DescribeSuggestion(*suggestion) + ")");
  }
  return Convert(request, libraries);
}

}  // namespace

// Prefixes the program name and adds a help hint on a second line; status 2.
int ReportUsageError(const std::string& message) {
  std::cerr << "sonvexa-convert: " << message << "\n"
            << "Try 'sonvexa-convert --help'.\n";
  return kExitUsage;
}

int RunConvertCommandLine(const ConvertOptions& options, const SoundLibraries& libraries,
                          bool standardOutputOpen) {
  // An unchecked name is a run failure (status 1), not a usage error: the comparison itself could
  // not be made.
  const auto modelName = CheckModelName(options.model);
  if (const auto* error = std::get_if<UsageError>(&modelName)) return ReportUsageError(error->message);
  if (const auto* failure = std::get_if<ModelNameNotChecked>(&modelName)) {
    std::cerr << "sonvexa-convert: " << failure->message << '\n';
    return kExitFailed;
  }
  const ModelProfile& profile = std::get<AcceptedModelName>(modelName).profile;
  if (options.kind == SoundKind::kOpening && !profile.openingAllowed) {
    return ReportUsageError("the model '" + options.model + "' has no opening sound");
  }
  // Longest excerpt in seconds: the output byte limit halved, then divided by the rate. For
  // example, 640000 bytes at 32000 Hz gives 10 s.
  const double limitSeconds =
      static_cast<double>(OutputByteLimit(profile, options.kind)) / 2.0 / profile.sampleRate;
  // Each fade is compared with the limit on its own; a fade-in and a fade-out that only together
  // exceed it pass here.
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
  const bool standardOutput = outputPath == os::kStandardOutputPath;
  // -1 means no content descriptor; that is an error only when OUTPUT is standard output, either
  // closed at start or not kept.
  const int contentOutput = standardOutput && standardOutputOpen ? os::KeepStandardOutputForContent() : -1;
  if (standardOutput && contentOutput < 0) return ReportUsageError("standard output is not open");
  // Standard input is read once, by the conversion; the suggestion would
  // have to read it before.
  if (options.suggestStart && options.input == kStandardInputOperand) {
    return ReportUsageError(
        "--start auto reads the song before converting it, which standard input allows only "
        "once: give the file itself");
  }
  // The note of an unlisted model prints only after every usage check has passed, so a refused
  // command shows no note.
  const std::string& note = std::get<AcceptedModelName>(modelName).note;
  if (!note.empty()) std::cerr << note << '\n';

  ConversionRequest request{
      .input = options.input == kStandardInputOperand ? ConversionInput(StandardInput{})
                                                      : ConversionInput(options.input),
      .output = standardOutput ? ConversionOutput(StandardOutput{.fd = contentOutput})
                              : ConversionOutput(outputPath),
      .profile = profile,
      .kind = options.kind,
      .excerpt = options.excerpt,
      .reporter = {}};
  // With the sound on standard output, what is written there now goes to
  // standard error.
  TraceLines traceLines(STDOUT_FILENO, standardOutput ? "standard error" : "standard output",
                        standardOutput || standardOutputOpen);
  const ConversionResult result = RunShowingProgress(std::move(request), options.suggestStart,
                                                         libraries, traceLines);
  // The progress line is gone: the boxes follow each other.
  os::ConsoleMessageBoxes boxes(std::cerr);
  // Show's answer is discarded; each box is printed in turn on standard error.
  for (const os::BoxMessage& message : result.messages) {
    static_cast<void>(boxes.Show(os::RequestFor(message, nullptr)));
  }
  // Any outcome other than kWritten, including failures reported only in boxes, gives status 1.
  return result.outcome == ConversionOutcome::kWritten ? kExitWritten : kExitFailed;
}
