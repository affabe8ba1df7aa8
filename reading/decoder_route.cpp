#include "reading/decoder_route.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "audio/sample_conversion.h"
#include "decoder/audio_decoding.h"
#include "decoder/lame_tag_tap.h"
#include "decoder/piece_decoding.h"
#include "texts/messages.h"
#include "texts/trace_lines.h"

namespace {

// Mono and stereo: the layouts whose WAVE format is the plain PCM record.
bool IsMonoOrStereo(const os::PcmLayout& layout) { return layout.channels <= 2; }

// The format of 16-bit PCM in `layout`.
os::PcmFormat SixteenBitFormat(const os::PcmLayout& layout) {
  return {.channels = layout.channels,
          .sampleRate = layout.sampleRate,
          .bitsPerSample = 16,
          .blockAlign = static_cast<std::uint16_t>(layout.FrameBytes())};
}

// The failure of a reader that cannot open the input that the trace line
// calls `name`.
ConversionFailure OpeningFailure(os::MediaError error, const std::string& name,
                                 os::MediaReaderFactory& readers,
                                 const progress::Reporter& reporter,
                                 const std::u16string& subject) {
  reporter.Trace(texts::TraceOpeningFailed(name));
  return FailureWithoutBox(
      {.subject = subject, .step = "open", .reason = readers.ErrorText(error)});
}

ConversionFailure DecodingFailure(os::MediaError error, os::MediaReaderFactory& readers,
                                  const progress::Reporter& reporter,
                                  const std::u16string& subject) {
  reporter.Trace(texts::TraceFailed(static_cast<std::uint32_t>(error)));
  return FailureWithoutBox(
      {.subject = subject, .step = "decode", .reason = readers.ErrorText(error)});
}

// More channels take WAVE's 40-byte extensible record, which the conversion
// refuses in a WAV file too; the reason says it alike.
ConversionFailure TooManyChannels(const std::u16string& subject) {
  return FailureBox(texts::kUnsupportedFormat,
                    {.subject = subject,
                     .reason = "a \"fmt \" chunk of 40 bytes is no PCM format record"});
}

// Decodes what `opening` opened, as far as `extent` says, and holds the
// audio that the conversion reads; `name` is how the trace line names the
// input.  With `openAnother`, which opens the same input again, the
// decoding may run in pieces; else one reader decodes it, to where
// `framesAtEnd` says.
std::expected<PcmData, ConversionFailure> DecodeOpened(
    os::MediaReaderOpening opening, const std::function<os::MediaReaderOpening()>& openAnother,
    const AudioFramesAtEnd& framesAtEnd, DecodingExtent extent, const std::string& name,
    const ConversionTarget& target, os::MediaReaderFactory& readers,
    os::ResamplerFactory& resamplers, const progress::Reporter& reporter,
    const std::u16string& subject) {
  if (!opening) {
    return std::unexpected(OpeningFailure(opening.error(), name, readers, reporter, subject));
  }

  // Only the audio that the conversion reads is held: from the excerpt's
  // start as far as the output needs.  Audio that is refused below is only
  // counted.
  const auto hold = [&](const os::PcmLayout& layout) -> HeldRange {
    if (!IsMonoOrStereo(layout)) return {.from = 0, .to = 0};
    const os::PcmFormat format = SixteenBitFormat(layout);
    return {.from = SourceBytesBeforeExcerpt(format, target),
            .to = SourceBytesForOutput(format, target, resamplers),
            .endsTheDecoding = extent == DecodingExtent::kWhatTheOutputNeeds};
  };
  std::expected<DecodedAudio, os::MediaError> decoded =
      openAnother
          ? DecodeAudioInPieces(**opening, openAnother, hold, reporter, MachinePieceLimits())
          : DecodeAudio(**opening, hold, reporter, framesAtEnd);
  if (!decoded) {
    return std::unexpected(DecodingFailure(decoded.error(), readers, reporter, subject));
  }
  if (!IsMonoOrStereo(decoded->layout)) return std::unexpected(TooManyChannels(subject));
  return PcmData{.format = SixteenBitFormat(decoded->layout),
                 .samples = std::move(decoded->held),
                 .heldFrom = static_cast<std::size_t>(decoded->heldFrom),
                 .fullSampleBytes = static_cast<std::size_t>(decoded->bytes),
                 .silentFrom = std::nullopt};
}

}  // namespace

std::expected<PcmData, ConversionFailure> DecodeSongFile(
    const std::filesystem::path& input, const ConversionTarget& target,
    os::MediaReaderFactory& readers, os::ResamplerFactory& resamplers,
    const progress::Reporter& reporter, const std::u16string& subject, DecodingExtent extent) {
  return DecodeOpened(
      readers.Open(input), [&] { return readers.Open(input); }, {}, extent, input.native(),
      target, readers, resamplers, reporter, subject);
}

std::expected<PcmData, ConversionFailure> DecodeSongStream(
    std::streambuf& input, const ConversionTarget& target, os::MediaReaderFactory& readers,
    os::ResamplerFactory& resamplers, const progress::Reporter& reporter,
    const std::u16string& subject) {
  // A stream is read once, forward: one reader decodes it.  Its MP3 ends
  // where its LAME tag says, as the file's would.
  LameTagTap tap(input);
  return DecodeOpened(
      readers.Open(tap), {}, [&tap] { return tap.DecodedFrames(); },
      DecodingExtent::kWholeStream, "-", target, readers, resamplers, reporter, subject);
}

std::expected<PcmData, ConversionFailure> DecodeSongStreamCopy(
    const std::filesystem::path& copy, const ConversionTarget& target,
    os::MediaReaderFactory& readers, os::ResamplerFactory& resamplers,
    const progress::Reporter& reporter, const std::u16string& subject) {
  return DecodeOpened(readers.Open(copy), {}, {}, DecodingExtent::kWholeStream, "-", target,
                      readers, resamplers, reporter, subject);
}

std::expected<WholeSong, ConversionFailure> DecodeWholeFile(const std::filesystem::path& input,
                                                            const WholeSongReading& reading,
                                                            os::MediaReaderFactory& readers,
                                                            os::ResamplerFactory& resamplers,
                                                            const std::u16string& subject) {
  const progress::Reporter& reporter = reading.reporter;
  os::MediaReaderOpening opening = readers.Open(input);
  if (!opening) {
    return std::unexpected(
        OpeningFailure(opening.error(), input.native(), readers, reporter, subject));
  }
  os::MediaReader& reader = **opening;
  const std::expected<os::PcmLayout, os::MediaError> layout = reader.OpenFirstAudioStream();
  if (!layout) return std::unexpected(DecodingFailure(layout.error(), readers, reporter, subject));
  if (!IsMonoOrStereo(*layout)) return std::unexpected(TooManyChannels(subject));
  const os::PcmFormat format = SixteenBitFormat(*layout);
  std::expected<std::unique_ptr<os::Resampler>, ConversionFailure> convertible =
      StartConversion(format, reading.outputRate, resamplers, subject);
  if (!convertible) return std::unexpected(std::move(convertible.error()));

  FrameListener& listener = reading.listener;
  listener.Start(format, std::max(reading.pieces.pieces, 1u));
  const DecodingWatch watch{
      .frames =
          [&listener](const CountedFrames& counted) {
            listener.Take({.piece = counted.piece,
                           .at = counted.at,
                           .bytes = counted.frames,
                           .silentFrames = 0,
                           .fractionRead = counted.fractionRead});
          },
      .stop = reading.stop,
      .restart = [&listener] { listener.Restart(); }};
  const std::expected<DecodedAudio, os::MediaError> decoded = DecodeOpenedAudioInPieces(
      reader, *layout, kNothingHeld, [&] { return readers.Open(input); }, reporter,
      reading.pieces, watch);
  if (!decoded && decoded.error() == kDecodingStopped) {
    return std::unexpected(FailureWithoutBox(os::SystemFailure(subject, "decode", ECANCELED)));
  }
  if (!decoded) return std::unexpected(DecodingFailure(decoded.error(), readers, reporter, subject));
  listener.Finish(decoded->bytes);
  return WholeSong{.format = format, .bytes = decoded->bytes};
}
