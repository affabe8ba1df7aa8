// Running the conversion route that an input file's extension chose.
#pragma once

#include <string>

#include "convert/route_choice.h"

// Converts `inputPath` into `outputPath` (both UTF-16) by `route`.  True when
// the output file was written; on failure the route has shown its own boxes.
[[nodiscard]] bool RunConversionRoute(ConversionRoute route, const std::u16string& inputPath,
                                      const std::u16string& outputPath);
