#include "app/waveform_overview.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio/pcm_samples.h"
#include "convert/conversion.h"
#include "convert/route_choice.h"
#include "convert/song_features_listener.h"
#include "mp3/mp3_decoder.h"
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

// A peak that holds no sample yet: merged with any, it gives that one.
constexpr PeakPair kNoPeak{.low = std::numeric_limits<float>::infinity(),
                           .high = -std::numeric_limits<float>::infinity()};

PeakPair Merged(const PeakPair& a, const PeakPair& b) {
  return {.low = std::min(a.low, b.low), .high = std::max(a.high, b.high)};
}

// The peaks of a run of frames, on the grid of the whole input: each peak
// covers `framesPerPeak` frames from the input's start.  A run that starts
// inside a peak gives as its first peak only its own part of it, which the
// run before it completes (Append).
class PeakCells {
 public:
  PeakCells(std::uint32_t framesPerPeak, std::uint64_t firstFrame)
      : framesPerPeak_(framesPerPeak),
        framesInPeak_(static_cast<std::uint32_t>(firstFrame % framesPerPeak)),
        startsInPeak_(framesInPeak_ > 0) {}

  // Adds `frames` frames of `format` from `bytes`.
  void AddSamples(const std::uint8_t* bytes, const os::PcmFormat& format, std::uint64_t frames) {
    while (frames > 0) {
      const std::size_t count =
          static_cast<std::size_t>(std::min<std::uint64_t>(frames, kBlockFrames));
      DecodeMono(bytes, format, count, block_.data());
      for (std::size_t i = 0; i < count; ++i) AddOne(block_[i]);
      bytes += count * format.blockAlign;
      frames -= count;
    }
  }

  void AddSilence(std::uint64_t frames) {
    // The unfinished peak first, then whole silent peaks at once.
    for (; frames > 0 && framesInPeak_ > 0; --frames) AddOne(0.0f);
    for (; frames >= framesPerPeak_; frames -= framesPerPeak_) finished_.push_back({});
    for (; frames > 0; --frames) AddOne(0.0f);
  }

  // Adds the peaks of `next`, whose frames follow these: the peak that
  // both share is the lowest and highest of both parts.
  void Append(PeakCells&& next) {
    auto first = next.finished_.begin();
    if (next.startsInPeak_) {
      if (first == next.finished_.end()) {
        current_ = Merged(current_, next.current_);
        framesInPeak_ = next.framesInPeak_;
        return;
      }
      finished_.push_back(Merged(current_, *first++));
    }
    finished_.insert(finished_.end(), first, next.finished_.end());
    current_ = next.current_;
    framesInPeak_ = next.framesInPeak_;
  }

  // The unfinished last peak, at the input's end.
  void FinishLast() {
    if (framesInPeak_ == 0) return;
    finished_.push_back(current_);
    framesInPeak_ = 0;
  }

  // The finished peaks not yet taken.
  std::vector<PeakPair>& Finished() { return finished_; }

 private:
  void AddOne(float sample) {
    if (framesInPeak_ == 0) current_ = kNoPeak;
    current_ = Merged(current_, {.low = sample, .high = sample});
    if (++framesInPeak_ < framesPerPeak_) return;
    finished_.push_back(current_);
    framesInPeak_ = 0;
  }

  std::uint32_t framesPerPeak_;
  std::uint32_t framesInPeak_;
  bool startsInPeak_;
  PeakPair current_ = kNoPeak;
  std::vector<PeakPair> finished_;
  std::vector<float> block_ = std::vector<float>(kBlockFrames);
};

// The input's peaks from its start, handed on in order as they are made.
class PeakMaker {
 public:
  PeakMaker(const WaveformDecoding& decoding, std::uint32_t sampleRate)
      : decoding_(decoding),
        framesPerPeak_(std::max<std::uint32_t>(1, sampleRate / kPeaksPerSecond)),
        secondsPerPeak_(static_cast<double>(framesPerPeak_) / sampleRate) {}

  std::uint32_t FramesPerPeak() const { return framesPerPeak_; }

  // The part of the file read so far, for the next hand-over.
  void SetFractionRead(double fraction) { fractionRead_ = fraction; }

  void AddSamples(const std::uint8_t* bytes, const os::PcmFormat& format, std::uint64_t frames) {
    cells_.AddSamples(bytes, format, frames);
    HandOnBatch();
  }

  void AddSilence(std::uint64_t frames) {
    // A batch at a time, however long the silence.
    const std::uint64_t batch = std::uint64_t{kPeaksPerSecond} * framesPerPeak_;
    for (; frames > 0; frames -= std::min(frames, batch)) {
      cells_.AddSilence(std::min(frames, batch));
      HandOnBatch();
    }
  }

  // Adds the peaks of frames that follow those added so far.
  void Append(PeakCells&& next) {
    cells_.Append(std::move(next));
    HandOnBatch();
  }

  // The frames come again from the input's start: the peaks already handed
  // on are made again, and not handed on twice.
  void Restart() {
    cells_ = PeakCells(framesPerPeak_, 0);
    made_ = 0;
  }

  // Hands on the peaks made so far, and the last one, unfinished.
  void Finish() {
    cells_.FinishLast();
    HandOn(true);
  }

 private:
  // A batch of about a second keeps the hand-overs few.
  void HandOnBatch() {
    if (cells_.Finished().size() >= kPeaksPerSecond) HandOn(false);
  }

  void HandOn(bool end) {
    std::vector<PeakPair>& finished = cells_.Finished();
    const std::size_t again = static_cast<std::size_t>(
        std::min<std::uint64_t>(handedOn_ - std::min(handedOn_, made_), finished.size()));
    made_ += finished.size();
    if (again < finished.size()) {
      decoding_.peaks(secondsPerPeak_, std::span(finished).subspan(again),
                      end ? 1.0 : fractionRead_);
      handedOn_ = made_;
    }
    finished.clear();
  }

  const WaveformDecoding& decoding_;
  std::uint32_t framesPerPeak_;
  double secondsPerPeak_;
  double fractionRead_ = -1.0;
  PeakCells cells_ = PeakCells(framesPerPeak_, 0);
  std::uint64_t made_ = 0;      // peaks made since the frames last came from the start
  std::uint64_t handedOn_ = 0;  // peaks handed on
};

struct DecodeError {};
struct Cancelled {};
using Decoded = std::variant<WaveformSource, DecodeError, Cancelled>;

// What the MP3 route's decoding makes of the frames it counts: the peaks,
// and the decoded input kept while it fits the budget.  The first piece's
// frames (or one reader's, all of them) make the peaks that are handed on at
// once; a further piece's, on its own thread, peaks and bytes of its own,
// joined on when the decoding has proven their place.
class Mp3Overview {
 public:
  Mp3Overview(const WaveformDecoding& decoding, const os::PcmFormat& format, unsigned pieces)
      : decoding_(decoding), format_(format), peaks_(decoding, format.sampleRate),
        further_(std::max(pieces, 1u)) {
    StartKeeping();
  }

  // On the thread of the piece that counted them.
  void Take(const CountedFrames& counted) {
    if (counted.piece == 0) {
      TakeFirst(counted);
    } else {
      TakeFurther(further_.at(counted.piece), counted);
    }
  }

  // On the calling thread, once the pieces have stopped.
  void Restart() {
    peaks_.Restart();
    for (Piece& piece : further_) piece = {};
    furtherKept_ = 0;
    StartKeeping();
  }

  // The overview of `bytes` of decoded input, whose frames have all been
  // taken.
  WaveformSource Finish(std::uint64_t bytes) {
    for (Piece& piece : further_) {
      if (!piece.cells) continue;
      peaks_.SetFractionRead(piece.fractionRead);
      peaks_.Append(std::move(*piece.cells));
      if (keeping_) kept_.insert(kept_.end(), piece.kept.begin(), piece.kept.end());
      piece = {};
    }
    peaks_.Finish();
    WaveformSource source{.seconds = static_cast<double>(bytes / format_.blockAlign) /
                                     format_.sampleRate,
                          .pcm = std::nullopt,
                          .features = {}};
    if (keeping_ && kept_.size() == bytes) {
      source.pcm = PcmData{.format = format_,
                           .samples = std::move(kept_),
                           .heldFrom = 0,
                           .fullSampleBytes = static_cast<std::size_t>(bytes),
                           .silentFrom = std::nullopt};
    }
    return source;
  }

 private:
  struct Piece {
    std::optional<PeakCells> cells;
    std::vector<std::uint8_t> kept;
    double fractionRead = -1.0;
  };

  // Whether the input may still be kept after `counted`: while the whole
  // input is foretold to fit the budget, and does so far.  An input that
  // will clearly not fit is let go early, before it has taken the budget's
  // memory.
  bool MayKeep(const CountedFrames& counted) const {
    const std::uint64_t bytes = counted.at + counted.frames.size();
    if (counted.fractionRead >= kForetellingFraction &&
        static_cast<double>(bytes) / counted.fractionRead >
            kForetoldMargin * decoding_.keepBudget) {
      return false;
    }
    return bytes <= decoding_.keepBudget;
  }

  void TakeFirst(const CountedFrames& counted) {
    peaks_.SetFractionRead(counted.fractionRead);
    peaks_.AddSamples(counted.frames.data(), format_, counted.frames.size() / format_.blockAlign);
    if (keeping_ && MayKeep(counted)) {
      try {
        kept_.insert(kept_.end(), counted.frames.begin(), counted.frames.end());
        return;
      } catch (const std::bad_alloc&) {
      }
    }
    LetGo();
  }

  void TakeFurther(Piece& piece, const CountedFrames& counted) {
    if (!piece.cells) piece.cells.emplace(peaks_.FramesPerPeak(), counted.at / format_.blockAlign);
    piece.fractionRead = counted.fractionRead;
    // Peaks that find no memory leave the piece unjoined (std::bad_alloc):
    // one reader decodes the input afresh.
    piece.cells->AddSamples(counted.frames.data(), format_,
                            counted.frames.size() / format_.blockAlign);
    // Further pieces keep at most the budget together, however they are
    // placed.
    if (keeping_ && MayKeep(counted) &&
        furtherKept_.fetch_add(counted.frames.size()) + counted.frames.size() <=
            decoding_.keepBudget) {
      try {
        piece.kept.insert(piece.kept.end(), counted.frames.begin(), counted.frames.end());
        return;
      } catch (const std::bad_alloc&) {
      }
    }
    keeping_ = false;
    std::vector<std::uint8_t>().swap(piece.kept);
  }

  void StartKeeping() {
    kept_.clear();
    // Reserved whole, so that it never grows by copying: only the part
    // written takes memory.
    try {
      kept_.reserve(decoding_.keepBudget);
      keeping_ = true;
    } catch (const std::bad_alloc&) {
      keeping_ = false;
    }
  }

  void LetGo() {
    keeping_ = false;
    std::vector<std::uint8_t>().swap(kept_);
  }

  const WaveformDecoding& decoding_;
  const os::PcmFormat format_;
  PeakMaker peaks_;
  std::vector<Piece> further_;  // by piece; the first one's place unused
  std::vector<std::uint8_t> kept_;
  std::atomic<bool> keeping_ = false;
  std::atomic<std::uint64_t> furtherKept_ = 0;
};

// The MP3 route: the media reader's frames, to the end of the stream or a
// change of its layout, as the conversion decodes them, in pieces where the
// conversion would cut them.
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
  Mp3Overview overview(decoding, format, decoding.pieces.pieces);
  SongFeaturesListener features(format, decoding.pieces.pieces);
  const DecodingWatch watch{
      .frames =
          [&overview, &features](const CountedFrames& counted) {
            overview.Take(counted);
            features.Take(counted);
          },
      .stop = decoding.cancelled,
      .restart =
          [&overview, &features] {
            overview.Restart();
            features.Restart();
          }};
  const std::expected<DecodedAudio, os::MediaError> decoded = DecodeOpenedAudioInPieces(
      reader, *layout, kNothingHeld, [&] { return readers.Open(decoding.input); },
      {.progress = {}, .traceLine = {}, .note = {}}, decoding.pieces, watch);
  if (!decoded) {
    if (decoded.error() == kDecodingStopped) return Cancelled{};
    return DecodeError{};
  }
  WaveformSource source = overview.Finish(decoded->bytes);
  source.features = std::move(features).Features();
  return source;
}

// The part of `[from, to)` (sample bytes) that the loaded `pcm` holds gives
// its peaks and features, the rest is silence.  Whole frames only.
void AddLoaded(const PcmData& pcm, std::uint64_t from, std::uint64_t to, PeakMaker& peaks,
               SongFeaturesListener& features) {
  const std::uint64_t frameBytes = pcm.format.blockAlign;
  const std::uint64_t heldEnd = pcm.heldFrom + pcm.samples.size();
  const std::uint64_t heldTo = std::clamp<std::uint64_t>(heldEnd, from, to);
  if (pcm.heldFrom <= from && heldTo > from) {
    const std::uint8_t* held = pcm.samples.data() + (from - pcm.heldFrom);
    peaks.AddSamples(held, pcm.format, (heldTo - from) / frameBytes);
    features.Add(held, (heldTo - from) / frameBytes);
    from += (heldTo - from) / frameBytes * frameBytes;
  }
  if (to > from) {
    peaks.AddSilence((to - from) / frameBytes);
    features.AddSilence((to - from) / frameBytes);
  }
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
  SongFeaturesListener features(format, 1);
  std::uint64_t done = whole ? total : std::min(heldEnd / frameBytes * frameBytes, total);
  if (total > 0) peaks.SetFractionRead(static_cast<double>(done) / total);
  AddLoaded(*first, 0, done, peaks, features);
  const std::uint64_t window = std::max<std::uint64_t>(1, kWaveWindowBytes / frameBytes) * frameBytes;
  while (done < total) {
    if (decoding.cancelled()) return Cancelled{};
    const std::uint64_t to = std::min(total, done + window);
    const std::expected<PcmData, ConversionFailure> part = load(done, to);
    if (!part) return DecodeError{};
    peaks.SetFractionRead(static_cast<double>(to) / total);
    AddLoaded(*part, done, to, peaks, features);
    done = to;
    // Where the file ends before its "data" chunk does, the rest is silence.
    if (part->silentFrom && *part->silentFrom <= done) {
      peaks.AddSilence((total - done) / frameBytes);
      features.AddSilence((total - done) / frameBytes);
      done = total;
    }
  }
  peaks.Finish();
  WaveformSource source{.seconds = static_cast<double>(total / frameBytes) / format.sampleRate,
                        .pcm = std::nullopt,
                        .features = std::move(features).Features()};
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
