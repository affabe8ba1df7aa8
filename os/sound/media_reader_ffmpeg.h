// The media source reader on FFmpeg (libavformat, libavcodec; libswresample
// only to turn the decoder's sample format into interleaved 16-bit, never to
// change the rate or the channels).
//
// The file is recognised by its content alone, never by its name, and opened
// as a local file (or a stream the program hands over) only (no network or other protocols, also not through
// playlists).  Damaged frames that the decoder reports as invalid data are
// skipped; any other error of the demuxer or the decoder fails the read.
#pragma once

#include <filesystem>
#include <memory>
#include <streambuf>
#include <string>

#include "os/sound/media_reader.h"

namespace os {

// Opens the file at `path`: succeeds when FFmpeg recognises its
// content as some media file; whether it holds audio is found when the first
// audio stream is selected.
[[nodiscard]] MediaStatus OpenFfmpegMediaReader(const std::filesystem::path& path,
                                                std::unique_ptr<MediaReader>& reader);

// Opens what `input` delivers, reading it forward only (FFmpeg's streamed
// input): the same recognition by content.  `input` must outlive the reader.
[[nodiscard]] MediaStatus OpenFfmpegMediaReader(std::streambuf& input,
                                                std::unique_ptr<MediaReader>& reader);

// The factory of FFmpeg readers, the real media reader service.
class FfmpegMediaReaderFactory final : public MediaReaderFactory {
 public:
  MediaStatus Create(const std::filesystem::path& path,
                     std::unique_ptr<MediaReader>& reader) override {
    return OpenFfmpegMediaReader(path, reader);
  }
  MediaStatus Create(std::streambuf& input, std::unique_ptr<MediaReader>& reader) override {
    return OpenFfmpegMediaReader(input, reader);
  }
  std::string StatusText(MediaStatus status) const override;
};

}  // namespace os
