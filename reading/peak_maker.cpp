/*
 * Turns PCM frames into waveform peaks, the lowest and highest mono sample of each run of frames.
 * PeakCells gathers finished peaks and one unfinished peak; a piece that starts partway into a
 * peak is appended with that split peak merged. PeakMaker feeds piece 0 straight into its main
 * cells and hands on kPeaksPerSecond peaks or more at a time, holds later pieces until Finish()
 * joins them, and after Restart() skips peaks it already handed on.
 */
#include "reading/peak_maker.h"

#include <algorithm>
#include <utility>

#include "audio/pcm_samples.h"

namespace {

// Frames made floating point at a time.
constexpr std::size_t kBlockFrames = 4096;

PeakPair Merged(const PeakPair& a, const PeakPair& b) {
  return {.low = std::min(a.low, b.low), .high = std::max(a.high, b.high)};
}

}  // namespace

// With 100 frames per peak, a piece starting at frame 250 begins 50 frames into a peak;
// startsInPeak_ marks its first finished peak as a tail for Append() to merge.
PeakCells::PeakCells(std::uint32_t framesPerPeak, std::uint64_t firstFrame)
    : framesPerPeak_(framesPerPeak),
      framesInPeak_(static_cast<std::uint32_t>(firstFrame % framesPerPeak)),
      startsInPeak_(framesInPeak_ > 0),
      block_(kBlockFrames) {}

void PeakCells::AddSamples(const std::uint8_t* bytes, const os::PcmFormat& format,
                           std::uint64_t frames) {
  while (frames > 0) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(frames, kBlockFrames));
    DecodeMono(bytes, format, count, block_.data());
    AddBlock(std::span(block_).first(count));
    bytes += count * format.blockAlign;
    frames -= count;
  }
}

void PeakCells::AddSilence(std::uint64_t frames) {
  // The unfinished peak first, then whole silent peaks at once.
  for (; frames > 0 && framesInPeak_ > 0; --frames) AddOne(0.0f);
  // Whole silent peaks are pushed directly, with no work per sample, however long the silence.
  for (; frames >= framesPerPeak_; frames -= framesPerPeak_) finished_.push_back({});
  for (; frames > 0; --frames) AddOne(0.0f);
}

// `next` must start at the frame where these cells end; its framesInPeak_ counts from the peak's
// start, so it is taken over as it is.
void PeakCells::Append(PeakCells&& next) {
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

// A shorter last peak is kept, so the final frames still show.
void PeakCells::FinishLast() {
  if (framesInPeak_ == 0) return;
  finished_.push_back(current_);
  framesInPeak_ = 0;
}

// A peak's run of samples at a time: the loop that takes most of the time
// does nothing but compare.
void PeakCells::AddBlock(std::span<const float> samples) {
  while (!samples.empty()) {
    if (framesInPeak_ == 0) current_ = kNoPeak;
    const std::size_t count =
        std::min<std::size_t>(samples.size(), framesPerPeak_ - framesInPeak_);
    float low = current_.low;
    float high = current_.high;
    for (const float sample : samples.first(count)) {
      low = std::min(low, sample);
      high = std::max(high, sample);
    }
    current_ = {.low = low, .high = high};
    samples = samples.subspan(count);
    framesInPeak_ += static_cast<std::uint32_t>(count);
    if (framesInPeak_ < framesPerPeak_) continue;
    finished_.push_back(current_);
    framesInPeak_ = 0;
  }
}

void PeakCells::AddOne(float sample) {
  if (framesInPeak_ == 0) current_ = kNoPeak;
  current_ = Merged(current_, {.low = sample, .high = sample});
  if (++framesInPeak_ < framesPerPeak_) return;
  finished_.push_back(current_);
  framesInPeak_ = 0;
}

void PeakMaker::Start(const os::PcmFormat& format, unsigned pieces) {
  format_ = format;
  // At least 1: a sample rate below kPeaksPerSecond would give 0, and PeakCells divides by it.
  framesPerPeak_ = std::max<std::uint32_t>(1, format.sampleRate / kPeaksPerSecond);
  secondsPerPeak_ = static_cast<double>(framesPerPeak_) / std::max<std::uint32_t>(1, format.sampleRate);
  cells_.emplace(framesPerPeak_, 0);
  further_ = std::vector<Piece>(std::max(pieces, 1u));
}

void PeakMaker::Take(const SongFrames& frames) {
  if (frames.piece == 0) {
    fractionRead_ = frames.fractionRead;
    Add(*cells_, frames);
    HandOnBatch();
    return;
  }
  // On the piece's own thread: peaks of its own, joined on at the end.
  // Peaks that find no memory leave the piece unjoined (std::bad_alloc):
  // one reader reads the song afresh.
  Piece& piece = further_.at(frames.piece);
  // A piece's cells start at its first frame: its byte position over blockAlign.
  if (!piece.cells) piece.cells.emplace(framesPerPeak_, frames.at / format_.blockAlign);
  piece.fractionRead = frames.fractionRead;
  Add(*piece.cells, frames);
}

void PeakMaker::Add(PeakCells& cells, const SongFrames& frames) {
  cells.AddSamples(frames.bytes.data(), format_, frames.bytes.size() / format_.blockAlign);
  // A batch at a time, however long the silence.
  const std::uint64_t batch = std::uint64_t{kPeaksPerSecond} * framesPerPeak_;
  for (std::uint64_t silent = frames.silentFrames; silent > 0;) {
    const std::uint64_t part = std::min(silent, batch);
    cells.AddSilence(part);
    silent -= part;
    // Only the main cells hand on here; a piece's peaks wait for Finish().
    if (&cells == &*cells_) HandOnBatch();
  }
}

// The peaks already handed on are made again, and not handed on twice.
void PeakMaker::Restart() {
  cells_.emplace(framesPerPeak_, 0);
  for (Piece& piece : further_) piece = {};
  // handedOn_ is kept, so HandOn() skips that many of the remade peaks.
  made_ = 0;
}

void PeakMaker::Finish(std::uint64_t) {
  for (Piece& piece : further_) {
    if (!piece.cells) continue;
    fractionRead_ = piece.fractionRead;
    cells_->Append(std::move(*piece.cells));
    HandOnBatch();
    piece = {};
  }
  cells_->FinishLast();
  HandOn(true);
}

void PeakMaker::HandOnBatch() {
  if (cells_->Finished().size() >= kPeaksPerSecond) HandOn(false);
}

void PeakMaker::HandOn(bool end) {
  std::vector<PeakPair>& finished = cells_->Finished();
  const auto again = static_cast<std::size_t>(
      std::min<std::uint64_t>(handedOn_ - std::min(handedOn_, made_), finished.size()));
  made_ += finished.size();
  if (again < finished.size()) {
    consumer_(secondsPerPeak_, std::span(finished).subspan(again), end ? 1.0 : fractionRead_);
    handedOn_ = made_;
  }
  // Finished peaks are dropped once made_ counts them, whether handed on or not.
  finished.clear();
}
