// Running the conversion route that the Convert command chose: by the input
// file's extension, or by the content of standard input.
#pragma once

#include <string>

#include "convert/route_choice.h"
#include "os/message_boxes/message_boxes.h"

// Converts `inputPath` into `outputPath` (both UTF-16) by `route`; the WAV
// route's path boxes belong to `owner`.  True when the output file was
// written; on failure the route has shown its own boxes or noted its reason.
[[nodiscard]] bool RunConversionRoute(ConversionRoute route, os::OwnerWindow* owner,
                                      const std::u16string& inputPath,
                                      const std::u16string& outputPath);
