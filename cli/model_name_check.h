// The model name of -m, checked before any conversion work.  A device model
// fixes the sample rate, and a name the program does not know is written at
// 44.1 kHz, so a slip in the name of a 32 kHz model would give a sound that
// plays at the wrong speed.
#pragma once

#include <string>
#include <variant>

#include "audio/model_profile.h"
#include "cli/command_line.h"

struct AcceptedModelName {
  // The profile of the model: the one lookup of a conversion.
  ModelProfile profile;
  // One line for standard error when the name is neither a 32 kHz model's
  // nor in the built-in list; empty otherwise.
  std::string note;
};

// The look-alike check itself failed (ICU's reason in the message), so the
// name can be neither accepted nor refused.
struct ModelNameNotChecked {
  std::string message;
};

// Accepted silently: the exact names of the 32 kHz models and of the
// built-in list.  Refused: an empty name (or white space alone), and a name
// that looks like a 32 kHz model's, with that model's name as a hint.  It
// looks so when, without its white space and with full-width forms as ASCII,
// its confusable skeleton (os/text/look_alike_text.h), as written, in upper
// or in lower case, is the model's in the same case or one edit away from
// it: two adjacent characters swapped, or one dropped, added or replaced.
// Skeletons count 1, l and I as one character, and 0 and O.  Any other name
// is accepted with a note.
std::variant<AcceptedModelName, UsageError, ModelNameNotChecked> CheckModelName(
    const std::string& model);
