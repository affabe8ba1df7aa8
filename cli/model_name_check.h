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

// Refused: an empty name (or white space alone), and a name that is a 32 kHz
// model's but for letter case, full-width forms or white space anywhere in it
// (with the model's name as a hint).  Anything else is accepted: the 32 kHz
// models and the built-in list's names silently, other names with a note.
std::variant<AcceptedModelName, UsageError> CheckModelName(const std::string& model);
