#include "mp3/mp3_decoder.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <variant>

namespace {

constexpr std::uint64_t kSecondsInAnHour = 3600;

// Appends to `audio.held` the bytes of `frames` (which follow the audio
// decoded so far) that lie in `range`.  False when they find no memory.
bool Hold(DecodedAudio& audio, os::DecodedFrames frames, const HeldRange& range) {
  const std::uint64_t begin = std::max(range.from, audio.bytes);
  const std::uint64_t end = std::min(range.to, audio.bytes + frames.size());
  if (begin >= end) return true;
  try {
    audio.held.insert(audio.held.end(), frames.begin() + (begin - audio.bytes),
                      frames.begin() + (end - audio.bytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Ends `audio`, of which `range` is held, after `frames` frames when it
// goes on past them.
void EndAfter(DecodedAudio& audio, std::optional<std::uint64_t> frames, const HeldRange& range) {
  if (!frames) return;
  const std::uint64_t end = *frames * audio.layout.FrameBytes();
  if (end >= audio.bytes) return;
  audio.bytes = end;
  // What is held starts at the range's start.
  audio.held.resize(end <= range.from ? 0
                                      : std::min<std::uint64_t>(audio.held.size(), end - range.from));
}

}  // namespace

std::uint64_t AudioAllowance(const os::PcmLayout& layout) {
  // At most 2^32 frames a second of 2^17 bytes: far inside 64 bits.
  return std::uint64_t{layout.sampleRate} * kSecondsInAnHour * layout.FrameBytes();
}

std::uint64_t DecodingEnd(const HeldRange& range, const os::PcmLayout& layout) {
  // A late excerpt gets its hour from where it starts: the audio before it
  // is only counted.
  const std::uint64_t allowance = AudioAllowance(layout);
  const std::uint64_t end = range.from > UINT64_MAX - allowance ? UINT64_MAX : range.from + allowance;
  return range.endsTheDecoding ? std::min(end, range.to) : end;
}

std::expected<DecodedAudio, os::MediaError> DecodeAudio(
    os::MediaReader& reader, const std::function<HeldRange(const os::PcmLayout&)>& hold,
    const progress::Reporter& reporter, const AudioFramesAtEnd& framesAtEnd) {
  const std::expected<os::PcmLayout, os::MediaError> layout = reader.OpenFirstAudioStream();
  if (!layout) return std::unexpected(layout.error());
  return DecodeOpenedAudio(reader, *layout, hold(*layout), reporter, {}, framesAtEnd);
}

std::expected<DecodedAudio, os::MediaError> DecodeOpenedAudio(
    os::MediaReader& reader, const os::PcmLayout& layout, const HeldRange& range,
    const progress::Reporter& reporter, const DecodingWatch& watch,
    const AudioFramesAtEnd& framesAtEnd) {
  DecodedAudio audio;
  audio.layout = layout;
  const std::uint64_t most = DecodingEnd(range, layout);

  for (;;) {
    if (watch.stop && watch.stop()) return std::unexpected(kDecodingStopped);
    const std::expected<os::MediaRead, os::MediaError> read = reader.Read();
    if (!read) return std::unexpected(read.error());
    if (std::holds_alternative<os::LayoutChange>(*read)) {
      reporter.Trace("Type change - not supported by WAVE file format.");
      if (framesAtEnd) EndAfter(audio, framesAtEnd(), range);
      break;
    }
    if (std::holds_alternative<os::EndOfStream>(*read)) {
      reporter.Trace("End of input file.");
      if (framesAtEnd) EndAfter(audio, framesAtEnd(), range);
      break;
    }
    const os::DecodedFrames frames = std::get<os::DecodedFrames>(*read);
    if (frames.empty()) {
      reporter.Trace("No sample");
      continue;
    }

    const os::DecodedFrames taken = frames.first(
        static_cast<std::size_t>(std::min<std::uint64_t>(most - audio.bytes, frames.size())));
    if (!Hold(audio, taken, range)) return std::unexpected(-ENOMEM);
    const double fractionRead = reader.ReadFraction();
    if (watch.frames) {
      watch.frames(
          {.piece = 0, .at = audio.bytes, .frames = taken, .fractionRead = fractionRead});
    }
    audio.bytes += taken.size();
    // The allowance may end before the input does.
    reporter.Progress(progress::Step::kDecoding,
                      std::max(fractionRead,
                               most != 0 ? static_cast<double>(audio.bytes) / most : 0.0));
    if (audio.bytes >= most) break;
  }
  audio.heldFrom = std::min(range.from, audio.bytes);
  reporter.Trace("Wrote " + std::to_string(audio.bytes) + " bytes of audio data.");
  return audio;
}
