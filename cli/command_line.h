// The command line of sonvexa-convert:
//
//   sonvexa-convert [-m MODEL] [-k user|opening] [-y] [--start TIME|auto]
//                   [--fade-in SECONDS] [--fade-out SECONDS] [--loudness LUFS]
//                   INPUT OUTPUT
//   sonvexa-convert --list-models
//   sonvexa-convert --version
//
// Arguments are UTF-8.  Options may come before or after the operands; "--"
// ends the options.
#pragma once

#include <string>
#include <variant>

#include "audio/excerpt.h"
#include "audio/model_profile.h"

struct ConvertOptions {
  std::string model = "KM520S";  // looked up as the model list's names are
  SoundKind kind = SoundKind::kUserSound;
  bool overwrite = false;        // replace an existing output file
  std::string input;             // the MP3 or WAV file
  std::string output;            // a folder, or the output file itself
  ExcerptOptions excerpt;        // the part of the input written, and its shape
  bool suggestStart = false;     // --start auto: the excerpt starts where the song suggests
};

struct HelpRequest {};
struct ListModelsRequest {};
struct VersionRequest {};

// What went wrong, in one line for standard error.
struct UsageError {
  std::string message;
};

using CommandLine =
    std::variant<ConvertOptions, HelpRequest, ListModelsRequest, VersionRequest, UsageError>;

CommandLine ParseCommandLine(int argc, char** argv);

// The usage text that --help prints.
std::string UsageText();
