// The media reader on FFmpeg (libavformat, libavcodec; libswresample only to
// turn the decoder's sample format into interleaved 16-bit, never to change
// the rate or the channels).
//
// The file is recognised by its content alone, never by its name, and opened
// as a local file (or a stream the program hands over) only (no network or other protocols, also not through
// playlists).  Damaged frames that the decoder reports as invalid data are
// skipped; any other error of the demuxer or the decoder fails the decoding.
#pragma once

#include <filesystem>
#include <memory>
#include <streambuf>
#include <string>

#include "os/sound/media_reader.h"

namespace os {

// Opens the file at `path`: succeeds when FFmpeg recognises its
// content as some media file; whether it holds audio is found when the first
// audio stream is opened.
[[nodiscard]] MediaReaderOpening OpenFfmpegMediaReader(const std::filesystem::path& path);

// Opens what `input` delivers, reading it forward only (FFmpeg's streamed
// input): the same recognition by content.  `input` must outlive the reader.
[[nodiscard]] MediaReaderOpening OpenFfmpegMediaReader(std::streambuf& input);

// The factory of FFmpeg readers, the real media reader.
class FfmpegMediaReaderFactory final : public MediaReaderFactory {
 public:
  MediaReaderOpening Open(const std::filesystem::path& path) override {
    return OpenFfmpegMediaReader(path);
  }
  MediaReaderOpening Open(std::streambuf& input) override { return OpenFfmpegMediaReader(input); }
  std::string ErrorText(MediaError error) const override;
};

}  // namespace os
