#include "reading/song_keeper.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "os/memory/page_advice.h"

namespace {

// Once this part of the input is read, the song's decoded size is foretold
// well enough to tell whether it fits the budget, give or take the margin.
constexpr double kForetellingFraction = 0.02;
constexpr double kForetoldMargin = 1.25;

}  // namespace

void SongKeeper::Start(const os::PcmFormat& format, unsigned pieces) {
  format_ = format;
  further_ = std::vector<Piece>(std::max(pieces, 1u));
  StartKeeping();
}

void SongKeeper::Take(const SongFrames& frames) {
  if (frames.piece == 0) {
    TakeFirst(frames);
  } else {
    TakeFurther(further_.at(frames.piece), frames);
  }
}

void SongKeeper::Restart() {
  for (Piece& piece : further_) piece = {};
  furtherKept_ = 0;
  StartKeeping();
}

void SongKeeper::Finish(std::uint64_t bytes) {
  for (Piece& piece : further_) {
    if (keeping_) kept_.insert(kept_.end(), piece.kept.begin(), piece.kept.end());
    piece = {};
  }
  const std::uint64_t silent = silentFrom_ ? bytes - *silentFrom_ : 0;
  if (!keeping_ || kept_.size() + silent != bytes) return;
  whole_ = PcmData{.format = format_,
                   .samples = std::move(kept_),
                   .heldFrom = 0,
                   .fullSampleBytes = static_cast<std::size_t>(bytes),
                   .silentFrom = silentFrom_};
}

std::optional<PcmData> SongKeeper::Kept() && { return std::move(whole_); }

bool SongKeeper::MayKeep(std::uint64_t end, double fractionRead) const {
  if (fractionRead >= kForetellingFraction &&
      static_cast<double>(end) / fractionRead > kForetoldMargin * static_cast<double>(budget_)) {
    return false;
  }
  return end <= budget_;
}

void SongKeeper::TakeFirst(const SongFrames& frames) {
  const std::uint64_t end =
      frames.at + frames.bytes.size() + frames.silentFrames * format_.blockAlign;
  if (keeping_ && MayKeep(end, frames.fractionRead)) {
    try {
      kept_.insert(kept_.end(), frames.bytes.begin(), frames.bytes.end());
      if (frames.silentFrames > 0) silentFrom_ = kept_.size();
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  LetGo();
}

void SongKeeper::TakeFurther(Piece& piece, const SongFrames& frames) {
  const std::size_t size = frames.bytes.size();
  // Further pieces keep at most the budget together, however they are
  // placed.
  if (keeping_ && MayKeep(frames.at + size, frames.fractionRead) &&
      furtherKept_.fetch_add(size) + size <= budget_) {
    try {
      if (piece.kept.capacity() == 0) ReserveTheBudget(piece.kept);
      piece.kept.insert(piece.kept.end(), frames.bytes.begin(), frames.bytes.end());
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  keeping_ = false;
  std::vector<std::uint8_t>().swap(piece.kept);
}

void SongKeeper::StartKeeping() {
  kept_.clear();
  silentFrom_.reset();
  try {
    ReserveTheBudget(kept_);
    keeping_ = true;
  } catch (const std::bad_alloc&) {
    keeping_ = false;
  }
}

void SongKeeper::ReserveTheBudget(std::vector<std::uint8_t>& bytes) const {
  // The most that may be kept there (a further piece: what the pieces may
  // keep together), so that it never grows by copying: only the part
  // written takes memory.
  bytes.reserve(budget_);
  // Small pages are only slower.
  static_cast<void>(os::AdviseHugePages(bytes.data(), bytes.capacity()));
}

void SongKeeper::LetGo() {
  keeping_ = false;
  std::vector<std::uint8_t>().swap(kept_);
}
