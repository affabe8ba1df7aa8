#include "mp3/convert_mp3_file.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <spanstream>

#include "mp3/media_foundation.h"

namespace {

// "0xBEBBB1B7": a status as the trace line shows it.
std::string StatusHex(os::MediaStatus status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(status));
  return text;
}

// Decodes what `decoder` has opened, `status` being the open's, and loads
// the audio that the conversion reads; `name` is how the trace line names
// the input.
std::expected<PcmData, ConversionFailure> DecodeOpened(
    CMediaFoundation& decoder, os::MediaStatus status, const std::string& name,
    const ConversionTarget& target, os::MediaReaderFactory& readers,
    os::ResamplerFactory& resamplers, const progress::Reporter& reporter,
    const std::u16string& subject) {
  if (os::MediaFailed(status)) {
    reporter.Trace("Error opening input file: " + name);
    return std::unexpected(FailureWithoutBox(
        {.subject = subject, .step = "open", .reason = readers.StatusText(status)}));
  }

  // Only the audio that the conversion reads is kept: from the excerpt's
  // start as far as the output needs.
  decoder.KeepAudio(
      [&](const os::PcmFormat& format) { return SourceBytesForOutput(format, target, resamplers); },
      [&](const os::PcmFormat& format) { return SourceBytesBeforeExcerpt(format, target); });
  CMemoryFile& image = decoder.MemoryFile();
  image.OpenForWrite();
  status = decoder.DecodeToWave(*decoder.SourceReader());
  if (os::MediaFailed(status)) {
    reporter.Trace("Failed, hr = " + StatusHex(status));
    return std::unexpected(FailureWithoutBox(
        {.subject = subject, .step = "decode", .reason = readers.StatusText(status)}));
  }

  // The image's bytes kept of the file's length (not up to its position,
  // which the header patch left at 8).  The audio before and past them is
  // counted, not held.
  const std::span<const char> bytes(reinterpret_cast<const char*>(image.GetBuffer()),
                                    static_cast<std::size_t>(image.GetKeptLength()));
  std::ispanstream stream(bytes);
  const std::uint64_t leftBefore = image.GetLeftOutLength();
  return LoadPcmData(stream,
                     OutputSampleBounds(target, resamplers,
                                        image.GetLength() - leftBefore - image.GetKeptLength(),
                                        leftBefore),
                     subject);
}

}  // namespace

std::expected<PcmData, ConversionFailure> DecodeMp3File(
    const std::filesystem::path& input, const ConversionTarget& target,
    os::MediaReaderFactory& readers, os::ResamplerFactory& resamplers,
    const progress::Reporter& reporter, const std::u16string& subject) {
  CMediaFoundation decoder(reporter);
  const os::MediaStatus status = decoder.CreateSourceReader(readers, input);
  return DecodeOpened(decoder, status, input.native(), target, readers, resamplers, reporter,
                      subject);
}

std::expected<PcmData, ConversionFailure> DecodeMp3Stream(
    std::streambuf& input, const ConversionTarget& target, os::MediaReaderFactory& readers,
    os::ResamplerFactory& resamplers, const progress::Reporter& reporter,
    const std::u16string& subject) {
  CMediaFoundation decoder(reporter);
  const os::MediaStatus status = decoder.CreateSourceReader(readers, input);
  return DecodeOpened(decoder, status, "-", target, readers, resamplers, reporter, subject);
}
