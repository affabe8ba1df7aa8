// A whole song kept in memory as its reading hands on its frames, while it
// fits a budget: a window that keeps it renders a preview without reading
// the file again.  A song that will clearly not fit is let go early, before
// it has taken the budget's memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "audio/pcm_data.h"
#include "reading/frame_listener.h"

class SongKeeper final : public FrameListener {
 public:
  // `budget`: the most bytes of frames to keep; silence counts too, though
  // it takes no memory.
  explicit SongKeeper(std::size_t budget) : budget_(budget) {}

  void Start(const os::PcmFormat& format, unsigned pieces) override;
  void Take(const SongFrames& frames) override;
  void Restart() override;
  void Finish(std::uint64_t bytes) override;

  // The whole song as the conversion would load it, once finished, when it
  // fit the budget.
  [[nodiscard]] std::optional<PcmData> Kept() &&;

 private:
  struct Piece {
    std::vector<std::uint8_t> kept;
  };

  // Whether the song may still be kept once `end` bytes are read, when
  // `fractionRead` of the input is.
  [[nodiscard]] bool MayKeep(std::uint64_t end, double fractionRead) const;
  void TakeFirst(const SongFrames& frames);
  void TakeFurther(Piece& piece, const SongFrames& frames);
  void StartKeeping();
  // Reserves room for the budget in `bytes`.  Throws std::bad_alloc.
  void ReserveTheBudget(std::vector<std::uint8_t>& bytes) const;
  void LetGo();

  std::size_t budget_;
  os::PcmFormat format_;
  std::vector<std::uint8_t> kept_;
  std::optional<std::size_t> silentFrom_;  // where the kept song turned silent
  std::vector<Piece> further_;             // by piece; the first one's place unused
  std::atomic<bool> keeping_ = false;
  std::atomic<std::uint64_t> furtherKept_ = 0;
  std::optional<PcmData> whole_;
};
