#include "app/waveform_overview.h"

#include <algorithm>
#include <fstream>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "audio/pcm_samples.h"
#include "convert/conversion.h"
#include "convert/route_choice.h"
#include "os/text/text_encoding.h"

namespace {

// Frames decoded to floating point at a time.
constexpr std::size_t kBlockFrames = 4096;
// Once this part of an MP3 file is read, its decoded size is foretold well
// enough to tell whether it fits the budget, give or take the margin.
constexpr double kForetellingFraction = 0.02;
constexpr double kForetoldMargin = 1.25;
// Bytes of a large WAV file loaded at a time.
constexpr std::uint64_t kWaveWindowBytes = 4 << 20;

// Turns mono samples into peaks and hands them on in batches.
class PeakMaker {
 public:
  PeakMaker(const WaveformDecoding& decoding, std::uint32_t sampleRate)
      : decoding_(decoding),
        framesPerPeak_(std::max<std::uint32_t>(1, sampleRate / kPeaksPerSecond)),
        secondsPerPeak_(static_cast<double>(framesPerPeak_) / sampleRate) {}

  // The part of the file read so far, for the next hand-over.
  void SetFractionRead(double fraction) { fractionRead_ = fraction; }

  // Adds `frames` frames of `format` from `bytes`.
  void AddSamples(const std::uint8_t* bytes, const os::PcmFormat& format, std::uint64_t frames) {
    while (frames > 0) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(frames, kBlockFrames));
      DecodeMono(bytes, format, count, block_.data());
      for (std::size_t i = 0; i < count; ++i) AddOne(block_[i]);
      bytes += count * format.blockAlign;
      frames -= count;
    }
  }

  void AddSilence(std::uint64_t frames) {
    // The unfinished peak first, then whole silent peaks at once.
    for (; frames > 0 && framesInPeak_ > 0; --frames) AddOne(0.0f);
    for (; frames >= framesPerPeak_; frames -= framesPerPeak_) {
      batch_.push_back({});
      if (batch_.size() >= kPeaksPerSecond) Flush(false);
    }
    for (; frames > 0; --frames) AddOne(0.0f);
  }

  // Hands on the peaks made so far; the last one, unfinished, with `end`.
  void Flush(bool end) {
    if (end && framesInPeak_ > 0) {
      batch_.push_back(current_);
      framesInPeak_ = 0;
    }
    if (!batch_.empty()) decoding_.peaks(secondsPerPeak_, batch_, end ? 1.0 : fractionRead_);
    batch_.clear();
  }

 private:
  void AddOne(float sample) {
    if (framesInPeak_ == 0) current_ = {sample, sample};
    current_.low = std::min(current_.low, sample);
    current_.high = std::max(current_.high, sample);
    if (++framesInPeak_ < framesPerPeak_) return;
    batch_.push_back(current_);
    framesInPeak_ = 0;
    // A batch of about a second keeps the hand-overs few.
    if (batch_.size() >= kPeaksPerSecond) Flush(false);
  }

  const WaveformDecoding& decoding_;
  std::uint32_t framesPerPeak_;
  double secondsPerPeak_;
  double fractionRead_ = -1.0;
  std::uint32_t framesInPeak_ = 0;
  PeakPair current_;
  std::vector<PeakPair> batch_;
  std::vector<float> block_ = std::vector<float>(kBlockFrames);
};

struct DecodeError {};
struct Cancelled {};
using Decoded = std::variant<WaveformSource, DecodeError, Cancelled>;

// The MP3 route: the media reader's frames, to the end of the stream or a
// change of its layout, as the conversion decodes them.
Decoded DecodeMp3(const WaveformDecoding& decoding, os::MediaReaderFactory& readers) {
  os::MediaReaderOpening opening = readers.Open(decoding.input);
  if (!opening) return DecodeError{};
  os::MediaReader& reader = **opening;
  const std::expected<os::PcmLayout, os::MediaError> layout = reader.OpenFirstAudioStream();
  if (!layout || layout->channels == 0 || layout->channels > 2 || layout->sampleRate == 0) {
    return DecodeError{};
  }
  const os::PcmFormat format{.channels = layout->channels,
                             .sampleRate = layout->sampleRate,
                             .bitsPerSample = 16,
                             .blockAlign = static_cast<std::uint16_t>(layout->FrameBytes())};
  PeakMaker peaks(decoding, format.sampleRate);
  // Reserved whole, so that it never grows by copying: only the part
  // written takes memory.
  std::vector<std::uint8_t> kept;
  bool keeping = true;
  try {
    kept.reserve(decoding.keepBudget);
  } catch (const std::bad_alloc&) {
    keeping = false;
  }
  std::uint64_t bytes = 0;
  for (;;) {
    if (decoding.cancelled()) return Cancelled{};
    const std::expected<os::MediaRead, os::MediaError> read = reader.Read();
    if (!read) return DecodeError{};
    if (!std::holds_alternative<os::DecodedFrames>(*read)) break;  // the end, or another layout
    const os::DecodedFrames frames = std::get<os::DecodedFrames>(*read);
    const double fraction = reader.ReadFraction();
    peaks.SetFractionRead(fraction);
    peaks.AddSamples(frames.data(), format, frames.size() / format.blockAlign);
    bytes += frames.size();
    // An input that will clearly not fit is let go early, before it has
    // taken the budget's memory.
    if (fraction >= kForetellingFraction &&
        static_cast<double>(bytes) / fraction > kForetoldMargin * decoding.keepBudget) {
      keeping = false;
    }
    if (keeping && kept.size() + frames.size() <= decoding.keepBudget) {
      try {
        kept.insert(kept.end(), frames.begin(), frames.end());
      } catch (const std::bad_alloc&) {
        keeping = false;
      }
    } else {
      keeping = false;
    }
    if (!keeping) std::vector<std::uint8_t>().swap(kept);
  }
  peaks.Flush(true);
  WaveformSource source{.seconds = static_cast<double>(bytes / format.blockAlign) /
                                   format.sampleRate,
                        .pcm = std::nullopt};
  if (keeping) {
    source.pcm = PcmData{.format = format,
                         .samples = std::move(kept),
                         .heldFrom = 0,
                         .fullSampleBytes = static_cast<std::size_t>(bytes),
                         .silentFrom = std::nullopt};
  }
  return source;
}

// The part of `[from, to)` (sample bytes) that the loaded `pcm` holds gives
// its peaks, the rest is silence.  Whole frames only.
void AddLoaded(const PcmData& pcm, std::uint64_t from, std::uint64_t to, PeakMaker& peaks) {
  const std::uint64_t frameBytes = pcm.format.blockAlign;
  const std::uint64_t heldEnd = pcm.heldFrom + pcm.samples.size();
  const std::uint64_t heldTo = std::clamp<std::uint64_t>(heldEnd, from, to);
  if (pcm.heldFrom <= from && heldTo > from) {
    peaks.AddSamples(pcm.samples.data() + (from - pcm.heldFrom), pcm.format,
                     (heldTo - from) / frameBytes);
    from += (heldTo - from) / frameBytes * frameBytes;
  }
  if (to > from) peaks.AddSilence((to - from) / frameBytes);
}

// The WAV route: loaded as the conversion loads it, whole when it fits the
// budget, else a window at a time.
Decoded DecodeWave(const WaveformDecoding& decoding, const std::u16string& subject) {
  std::ifstream file(decoding.input, std::ios::binary);
  if (!file.is_open()) return DecodeError{};
  const auto load = [&](std::uint64_t from, std::uint64_t to) {
    file.clear();
    file.seekg(0);
    return LoadPcmData(file,
                       {.keep = [to](const os::PcmFormat&) { return to; },
                        .skip = [from](const os::PcmFormat&) { return from; }},
                       subject);
  };
  // The chunks alone first: the sound's size says whether it fits.
  const std::expected<PcmData, ConversionFailure> header = load(0, 0);
  if (!header || !IsDecodable(header->format) || header->format.sampleRate == 0) {
    return DecodeError{};
  }
  std::expected<PcmData, ConversionFailure> first =
      header->fullSampleBytes <= decoding.keepBudget ? load(0, decoding.keepBudget) : header;
  if (!first) return DecodeError{};
  const os::PcmFormat format = first->format;
  const std::uint64_t frameBytes = format.blockAlign;
  const std::uint64_t total = first->fullSampleBytes / frameBytes * frameBytes;
  const std::uint64_t heldEnd = first->heldFrom + first->samples.size();
  const bool whole =
      heldEnd >= first->fullSampleBytes || (first->silentFrom && heldEnd >= *first->silentFrom);
  PeakMaker peaks(decoding, format.sampleRate);
  std::uint64_t done = whole ? total : std::min(heldEnd / frameBytes * frameBytes, total);
  if (total > 0) peaks.SetFractionRead(static_cast<double>(done) / total);
  AddLoaded(*first, 0, done, peaks);
  const std::uint64_t window = std::max<std::uint64_t>(1, kWaveWindowBytes / frameBytes) * frameBytes;
  while (done < total) {
    if (decoding.cancelled()) return Cancelled{};
    const std::uint64_t to = std::min(total, done + window);
    const std::expected<PcmData, ConversionFailure> part = load(done, to);
    if (!part) return DecodeError{};
    peaks.SetFractionRead(static_cast<double>(to) / total);
    AddLoaded(*part, done, to, peaks);
    done = to;
    // Where the file ends before its "data" chunk does, the rest is silence.
    if (part->silentFrom && *part->silentFrom <= done) {
      peaks.AddSilence((total - done) / frameBytes);
      done = total;
    }
  }
  peaks.Flush(true);
  WaveformSource source{.seconds = static_cast<double>(total / frameBytes) / format.sampleRate,
                        .pcm = std::nullopt};
  if (whole) source.pcm = std::move(*first);
  return source;
}

}  // namespace

std::expected<WaveformSource, ConversionResult> DecodeWaveform(const WaveformDecoding& decoding,
                                                               const SoundLibraries& libraries) {
  const std::u16string subject = os::PathToUtf16(decoding.input.native());
  const ConversionRoute route = ChooseConversionRoute(decoding.input.native());
  Decoded decoded = DecodeError{};
  if (route == ConversionRoute::kMp3) decoded = DecodeMp3(decoding, libraries.mediaReaders);
  if (route == ConversionRoute::kWav) decoded = DecodeWave(decoding, subject);
  if (auto* source = std::get_if<WaveformSource>(&decoded)) return std::move(*source);
  if (std::holds_alternative<Cancelled>(decoded)) {
    return std::unexpected(EndedResult(ConversionOutcome::kCancelled));
  }
  // The conversion's own reading of the input says what is wrong with it,
  // in its own boxes; its trace lines stay out of the program's output.
  ConversionRequest request{.input = decoding.input,
                            .output = StandardOutput{},
                            .profile = LookupModelProfile(u""),
                            .kind = SoundKind::kUserSound,
                            .excerpt = {},
                            .reporter = {.progress = {}, .traceLine = {}, .note = {}}};
  std::expected<RenderedExcerpt, ConversionResult> rendered = RenderRequest(request, libraries);
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  return std::unexpected(FailedResult(FailureWithoutBox(
      {.subject = subject, .step = "waveform", .reason = "the input changed while it was read"})));
}
