// Which conversion route an input file takes, judged by its name the way the
// Convert command judges it; the dialog takes only files that have a route.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "os/message_boxes/message_detail.h"

enum class ConversionRoute {
  kNone,           // no sound file by its name: the conversion fails without running
  kMp3,            // decoded by the media reader, whatever the content
  kWav,            // read as RIFF/WAVE data
  kStandardInput,  // "-" on the command line: its content chooses (standard_input.h)
};

// The extensions, besides MP3's and WAV's, of the sound files that people
// keep (FLAC; ALAC and AAC in MP4; raw AAC; Ogg Vorbis; Opus; AIFF;
// WavPack): the media reader decodes them as it decodes MP3, by their
// content.  Lower case, dot included, compared whole in any letter case.
inline constexpr std::array<std::string_view, 10> kDecodedExtensions = {
    ".flac", ".m4a", ".mp4", ".aac", ".ogg", ".oga", ".opus", ".aif", ".aiff", ".wv"};

// The route of the file at `path` (the file system's bytes), by its
// extension (GetPathExtension): MP3 when the extension contains ".MP3" in any
// letter case, else WAV when it contains ".WAV" in any letter case (so
// ".mp3x" and ".wave" count too), else the media reader's when it is one of
// kDecodedExtensions, else none.
ConversionRoute ChooseConversionRoute(std::string_view path);

// Whether the file at `path` is named as an MP3 (its extension contains
// ".MP3" in any letter case): the MP3 route decodes it to its end, as it
// always has; the other sound files only as far as the output needs.
bool IsNamedMp3(std::string_view path);

// Why an input that no route takes (its name has no extension, or one of no
// sound file) cannot be read, naming it: the system's words where it is
// missing or a folder, else what it is.
[[nodiscard]] os::MessageDetail WhyNoRoute(const std::filesystem::path& inputPath);
