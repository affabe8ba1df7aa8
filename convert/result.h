// How a Convert command ended, and every box it asks its front end to show,
// in order: the boxes of the work itself, then the one summary box
// ("出力が完了しました" captioned "終了", or a failure captioned "ERROR"
// whose detail says why when no box of the work said it).
#pragma once

#include <vector>

#include "audio/failure.h"
#include "os/message_boxes/box_message.h"

enum class ConversionOutcome {
  kWritten,      // the output file was written
  kFailed,       // nothing was written, or the output stayed as it was
  kCancelled,    // the user closed the output choice without choosing
  kNoInputFile,  // the front end had no input to convert
};

struct ConversionResult {
  ConversionOutcome outcome = ConversionOutcome::kFailed;
  std::vector<os::BoxMessage> messages;
};

// The result of a written output: the completion box alone.
[[nodiscard]] ConversionResult WrittenResult();
// The result of `failure`: its boxes, then the failure summary with its why.
[[nodiscard]] ConversionResult FailedResult(ConversionFailure failure);
// The result of a command that ended before converting: the summary of
// `outcome` alone (kCancelled, kNoInputFile, or kFailed without a why).
[[nodiscard]] ConversionResult EndedResult(ConversionOutcome outcome);
