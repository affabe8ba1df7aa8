// One conversion as a front end asks for it: plain data, built by the front
// end and handed to Convert() (conversion.h) on whatever thread suits it.
//
// Paths are the file system's bytes, as the user named the files.
#pragma once

#include <filesystem>
#include <variant>

#include "audio/excerpt.h"
#include "audio/model_profile.h"
#include "progress/reporter.h"
#include "reading/song_input.h"

// The output written to the process's standard output (the command line's
// "-"): the descriptor `fd`, which the command line keeps for the sound once
// it has pointed descriptor 1 at standard error.
struct StandardOutput {
  int fd = 1;
};

using ConversionInput = SongInput;
using ConversionOutput = std::variant<std::filesystem::path, StandardOutput>;

struct ConversionRequest {
  ConversionInput input;
  ConversionOutput output;
  ModelProfile profile;  // the chosen model's, looked up by the front end
  SoundKind kind = SoundKind::kUserSound;
  ExcerptOptions excerpt;
  // Progress, trace lines and notes, told on the converting thread.
  progress::Reporter reporter;
};
