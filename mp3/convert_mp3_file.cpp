#include "mp3/convert_mp3_file.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <spanstream>

#include "audio/conversion_routines.h"
#include "mp3/media_foundation.h"
#include "os/message_boxes/message_detail.h"
#include "os/text/text_encoding.h"
#include "progress/conversion_progress.h"

namespace {

// Decodes what `decoder` has opened, `status` being the open's, and converts
// it; `name` is how the trace line names the input.
bool ConvertOpened(CMediaFoundation& decoder, os::MediaStatus status, const std::string& name,
                   const std::u16string& outputPath) {
  if (os::MediaFailed(status)) {
    progress::BeforeLine(progress::Stream::kStandardOutput);
    std::printf("Error opening input file: %s\n", name.c_str());
    std::fflush(stdout);
    os::NoteFailure("open", os::MediaStatusText(status));
    return false;
  }

  // Only the audio that the conversion reads is kept: from the excerpt's
  // start as far as the output needs.
  decoder.KeepAudio(SourceBytesForOutput, SourceBytesBeforeExcerpt);
  CMemoryFile& image = decoder.MemoryFile();
  image.OpenForWrite();
  status = decoder.DecodeToWave(*decoder.SourceReader());
  if (os::MediaFailed(status)) {
    progress::BeforeLine(progress::Stream::kStandardOutput);
    std::printf("Failed, hr = 0x%X\n", static_cast<unsigned>(status));
    std::fflush(stdout);
    os::NoteFailure("decode", os::MediaStatusText(status));
    return false;
  }

  // The image is read where it lies: a read-only stream over the bytes kept
  // of the file's length (not up to its position, which the header patch
  // left at 8).  The audio before and past them is counted, not held.
  const std::span<const char> bytes(reinterpret_cast<const char*>(image.GetBuffer()),
                                    static_cast<std::size_t>(image.GetKeptLength()));
  std::ispanstream stream(bytes);
  const std::uint64_t leftBefore = image.GetLeftOutLength();
  return ConvertWaveImage(stream, outputPath,
                          image.GetLength() - leftBefore - image.GetKeptLength(), leftBefore);
}

}  // namespace

bool ConvertMp3File(const std::u16string& inputPath, const std::u16string& outputPath) {
  // The route's failures show no box of their own; their reasons go to the
  // summary that follows.
  const os::MessageSubject subject(inputPath);
  CMediaFoundation decoder;
  const os::MediaStatus status = decoder.CreateSourceReader(inputPath);
  // The path's own bytes, as the user named the file.
  return ConvertOpened(decoder, status,
                       os::Utf16ToPath(inputPath).value_or(os::Utf16ToUtf8(inputPath)),
                       outputPath);
}

bool ConvertMp3Stream(std::streambuf& input, const std::u16string& outputPath) {
  CMediaFoundation decoder;
  const os::MediaStatus status = decoder.CreateSourceReader(input);
  return ConvertOpened(decoder, status, "-", outputPath);
}
