// The Convert command, for the dialog and the command line alike: the checks
// in their order, the conversion route, and the one summary box that ends it
// ("出力が完了しました" with caption "終了", or a failure with caption
// "ERROR").  Each front end says only what differs: how the output is chosen,
// how the conversion runs, and which window owns the boxes.
//
// The command comes in three parts, so that a front end with an event loop
// can run the long middle one elsewhere and come back for the end:
// PrepareConversion() (the checks up to the output and the route, on the
// front end's thread), RunPreparedConversion() (the work, on any thread) and
// ShowConvertSummary().  RunConvertCommand() runs the three in a row.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "convert/route_choice.h"
#include "os/message_boxes/message_boxes.h"

// ChooseOutputPath()'s result when the user cancelled the choice.
inline constexpr std::u16string_view kOutputCancelled = u"CANCEL";

class ConvertFrontEnd {
 public:
  virtual ~ConvertFrontEnd() = default;
  // The full path of the output file for `inputPath`; u"" when there is none
  // (the command fails), kOutputCancelled when the user cancelled.
  [[nodiscard]] virtual std::u16string ChooseOutputPath(const std::u16string& inputPath) = 0;
  // Runs the conversion and gives its result (RunConvertCommand() only); the
  // front end may show that it is busy meanwhile.
  [[nodiscard]] virtual bool RunConversion(const std::function<bool()>& conversion) {
    return conversion();
  }
  // The window that owns the command's boxes, or none.
  [[nodiscard]] virtual os::OwnerWindow* Owner() { return nullptr; }
  // True when the input "-" stands for standard input (the command line's
  // convention); else it is a file name like any other.
  [[nodiscard]] virtual bool ReadsStandardInput() const { return false; }
};

enum class ConvertOutcome { kNoInputFile, kFailed, kCancelled, kWritten };

// A conversion that passed the checks: which route, from where, to where
// (paths as the user gave them, UTF-16).
struct PreparedConversion {
  ConversionRoute route = ConversionRoute::kNone;
  std::u16string inputPath;
  std::u16string outputPath;
};

// What the work gave: kWritten or kFailed, and for a failure the reason the
// route noted without a box of its own (empty when it noted none).
struct ConversionDone {
  ConvertOutcome outcome = ConvertOutcome::kFailed;
  os::MessageDetail why;
};

// The checks of the command for `inputPath` (the path as the user gave it),
// with the output chosen by the front end: either how the command ends
// without converting, or the conversion to run.  Shows no summary.
[[nodiscard]] std::variant<ConvertOutcome, PreparedConversion> PrepareConversion(
    const std::u16string& inputPath, ConvertFrontEnd& frontEnd);

// Runs `conversion` on the calling thread, whichever it is; the route's own
// boxes belong to `owner`.
[[nodiscard]] ConversionDone RunPreparedConversion(const PreparedConversion& conversion,
                                                   os::OwnerWindow* owner);

// The command's end: the one summary box for `outcome`, owned by `owner`.
// A failure's box carries `why`, or else what this thread noted.
void ShowConvertSummary(ConvertOutcome outcome, os::OwnerWindow* owner,
                        const os::MessageDetail& why = {});

// The whole command on the calling thread: converts `inputPath`, shows the
// summary box and returns how the command ended.
ConvertOutcome RunConvertCommand(const std::u16string& inputPath, ConvertFrontEnd& frontEnd);
