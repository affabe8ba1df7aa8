// What OUTPUT on the command line stands for, decided before any conversion
// work, so that a slip in it costs nothing and never writes to the wrong
// place:
//
//   "-"                           standard output
//   an existing folder, or a      the folder: it receives "usersound.dat" or
//   path that ends in "/"         "opening.dat"; a missing one is an error
//   anything else                 the file itself; one that does not exist
//                                 yet must be named "….dat" and lie in an
//                                 existing folder
//
// A symbolic link that names nothing yet stands for the file at the end of
// its chain, which must then be named "….dat" too, in either form.
// An ordinary file already there (also at the end of a symbolic link) is
// replaced only with -y, and only when it is named "….dat", like a new one;
// a FIFO, character device or socket takes the sound in place, nothing being
// replaced.
#pragma once

#include <string>
#include <variant>

#include "audio/model_profile.h"
#include "cli/command_line.h"

struct OutputTarget {
  std::string path;  // the file to write, or "-"
};

std::variant<OutputTarget, UsageError> DecideOutputTarget(const std::string& output,
                                                          SoundKind kind, bool overwrite);
