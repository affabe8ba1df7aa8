// What the dialog program settles before Qt starts: --help and --version,
// which need no display, and whether a display is there at all.  Without one,
// Qt would end the process with abort() while looking for a platform plugin.
#pragma once

#include <optional>

// The exit status when main() must end at once, the answer (on standard
// output) or the reason (on standard error) written; nothing when the dialog
// may start.
std::optional<int> CheckBeforeQtStarts(int argc, char** argv);
