#include "decoder/audio_decoding.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>

#include "os/memory/page_advice.h"
#include "texts/trace_lines.h"

namespace {

constexpr std::uint64_t kSecondsInAnHour = 3600;
// A held range up to this size is reserved whole before its first bytes:
// an excerpt of 30 s at 384 kHz in stereo, 16-bit, fits.
constexpr std::uint64_t kMostReservedBytes = std::uint64_t{64} << 20;

// Appends to `audio.held` the bytes of `frames` (which follow the audio
// decoded so far) that lie in `range`.  False when they find no memory.
bool Hold(DecodedAudio& audio, os::DecodedFrames frames, const HeldRange& range) {
  const std::uint64_t begin = std::max(range.from, audio.bytes);
  const std::uint64_t end = std::min(range.to, audio.bytes + frames.size());
  if (begin >= end) return true;
  try {
    if (audio.held.empty()) ReserveHeld(audio.held, range.to - begin);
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

// Counts the frames that a reader hands over and holds those in the range,
// up to `most` bytes; stops at a change of layout, and when the watch says.
class AudioSink final : public os::FrameSink {
 public:
  // How the decoding ended: with the stream unless the sink stopped it.
  enum class Ending { kEndOfStream, kAllowance, kLayoutChange, kWatch, kNoMemory };

  AudioSink(const os::MediaReader& reader, const HeldRange& range, std::uint64_t most,
            const progress::Reporter& reporter, const DecodingWatch& watch, DecodedAudio& audio)
      : reader_(reader), range_(range), most_(most), reporter_(reporter), watch_(watch),
        audio_(audio) {}

  Ending ending() const { return ending_; }

  os::SinkAnswer Frames(os::DecodedFrames frames, double) override {
    if (watch_.stop && watch_.stop()) return Stopping(Ending::kWatch);
    const os::DecodedFrames taken = frames.first(
        static_cast<std::size_t>(std::min<std::uint64_t>(most_ - audio_.bytes, frames.size())));
    if (!Hold(audio_, taken, range_)) return Stopping(Ending::kNoMemory);
    const double fractionRead = reader_.ReadFraction();
    if (watch_.frames) {
      watch_.frames(
          {.piece = 0, .at = audio_.bytes, .frames = taken, .fractionRead = fractionRead});
    }
    audio_.bytes += taken.size();
    // The allowance may end before the input does.
    reporter_.Progress(progress::Step::kDecoding,
                       std::max(fractionRead,
                                most_ != 0 ? static_cast<double>(audio_.bytes) / most_ : 0.0));
    return audio_.bytes >= most_ ? Stopping(Ending::kAllowance) : os::SinkAnswer::kGoOn;
  }

  os::SinkAnswer LayoutChanged(const os::PcmLayout&, double) override {
    return Stopping(Ending::kLayoutChange);
  }

 private:
  os::SinkAnswer Stopping(Ending why) {
    ending_ = why;
    return os::SinkAnswer::kStop;
  }

  const os::MediaReader& reader_;
  const HeldRange& range_;
  const std::uint64_t most_;
  const progress::Reporter& reporter_;
  const DecodingWatch& watch_;
  DecodedAudio& audio_;
  Ending ending_ = Ending::kEndOfStream;
};

}  // namespace

void ReserveHeld(std::vector<std::uint8_t>& held, std::uint64_t bytes) {
  // A range without a known end grows as it comes.
  if (bytes > kMostReservedBytes) return;
  held.reserve(static_cast<std::size_t>(bytes));
  // Where the kernel does not, each page comes with its first write.
  static_cast<void>(os::PreparePagesForWriting(held.data(), held.capacity()));
}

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
  if (watch.stop && watch.stop()) return std::unexpected(kDecodingStopped);
  DecodedAudio audio;
  audio.layout = layout;
  AudioSink sink(reader, range, DecodingEnd(range, layout), reporter, watch, audio);
  const std::expected<os::DecodeEnding, os::MediaError> decoded = reader.Decode(sink);
  if (!decoded) return std::unexpected(decoded.error());
  switch (sink.ending()) {
    case AudioSink::Ending::kWatch:
      return std::unexpected(kDecodingStopped);
    case AudioSink::Ending::kNoMemory:
      return std::unexpected(-ENOMEM);
    case AudioSink::Ending::kLayoutChange:
      reporter.Trace(texts::kTraceTypeChange);
      if (framesAtEnd) EndAfter(audio, framesAtEnd(), range);
      break;
    case AudioSink::Ending::kEndOfStream:
      reporter.Trace(texts::kTraceEndOfInput);
      if (framesAtEnd) EndAfter(audio, framesAtEnd(), range);
      break;
    case AudioSink::Ending::kAllowance:
      break;
  }
  audio.heldFrom = std::min(range.from, audio.bytes);
  reporter.Trace(texts::TraceWrote(audio.bytes));
  return audio;
}
