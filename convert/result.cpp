/*
 * Builds a conversion's result: its outcome, then the boxes for the front end, ending with one
 * summary box whose text and caption follow the outcome. A failure's own boxes come first and its
 * reason goes into the summary's detail.
 */
#include "convert/result.h"

#include <string_view>
#include <utility>

#include "texts/messages.h"

namespace {

std::u16string_view SummaryText(ConversionOutcome outcome) {
  switch (outcome) {
    case ConversionOutcome::kNoInputFile: return texts::kNoInputFile;
    case ConversionOutcome::kCancelled: return texts::kConvertCancelled;
    case ConversionOutcome::kWritten: return texts::kConvertDone;
    // kFailed leaves the switch and takes the failure text below, as does any value outside the
    // enumeration.
    case ConversionOutcome::kFailed: break;
  }
  return texts::kConvertFailed;
}

// The summary box of `outcome`; it belongs to the front end's window.
os::BoxMessage Summary(ConversionOutcome outcome, os::MessageDetail why = {}) {
  return {.text = std::u16string(SummaryText(outcome)),
          .caption = std::u16string(outcome == ConversionOutcome::kWritten ? texts::kDoneCaption
                                                                           : os::kErrorCaption),
          .detail = std::move(why),
          .ownedByFrontEnd = true};
}

}  // namespace

ConversionResult WrittenResult() {
  return {.outcome = ConversionOutcome::kWritten,
          .messages = {Summary(ConversionOutcome::kWritten)}};
}

ConversionResult FailedResult(ConversionFailure failure) {
  ConversionResult result{.outcome = ConversionOutcome::kFailed,
                          .messages = std::move(failure.boxes)};
  result.messages.push_back(Summary(ConversionOutcome::kFailed, std::move(failure.why)));
  return result;
}

ConversionResult EndedResult(ConversionOutcome outcome) {
  return {.outcome = outcome, .messages = {Summary(outcome)}};
}
