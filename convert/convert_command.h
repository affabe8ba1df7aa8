// The Convert command, for the dialog and the command line alike: the checks
// in their order, the conversion route, and the one summary box that ends it
// ("出力が完了しました" with caption "終了", or a failure with caption
// "ERROR").  Each front end says only what differs: how the output is chosen,
// how the conversion runs, and which window owns the boxes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "os/message_boxes/message_boxes.h"

// ChooseOutputPath()'s result when the user cancelled the choice.
inline constexpr std::u16string_view kOutputCancelled = u"CANCEL";

class ConvertFrontEnd {
 public:
  virtual ~ConvertFrontEnd() = default;
  // The full path of the output file for `inputPath`; u"" when there is none
  // (the command fails), kOutputCancelled when the user cancelled.
  [[nodiscard]] virtual std::u16string ChooseOutputPath(const std::u16string& inputPath) = 0;
  // Runs the conversion and gives its result; the dialog shows that it is
  // busy meanwhile.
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

// Converts `inputPath` (the path as the user gave it), shows the summary box
// and returns how the command ended.
ConvertOutcome RunConvertCommand(const std::u16string& inputPath, ConvertFrontEnd& frontEnd);
