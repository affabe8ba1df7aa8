// The waveform's peaks of a whole song, made as its reading hands on its
// frames: the lowest and highest sample of its mono mix (full scale 1.0)
// over each short stretch (a peak).  The peaks are handed on in order on
// the reading's thread, so that a window can draw the waveform while the
// rest is still read: those of the first piece as they come, the further
// pieces' once all are read.  Memory holds the peaks of the pieces not yet
// handed on (a few MiB for an hour).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "reading/frame_listener.h"

struct PeakPair {
  float low = 0.0f;
  float high = 0.0f;
};

// Peaks per second of input, whatever its rate.
inline constexpr std::uint32_t kPeaksPerSecond = 200;

// The next peaks, in order, each `secondsPerPeak` of input long;
// `fractionRead` is the part of the input read so far (0 to 1), negative
// when the reader cannot tell.
using PeakConsumer =
    std::function<void(double secondsPerPeak, std::span<const PeakPair> peaks, double fractionRead)>;

// The peaks of a run of frames, on the grid of the whole song: each peak
// covers `framesPerPeak` frames from the song's start.  A run that starts
// inside a peak gives as its first peak only its own part of it, which the
// run before it completes (Append).
class PeakCells {
 public:
  PeakCells(std::uint32_t framesPerPeak, std::uint64_t firstFrame);

  // Adds `frames` frames of `format` from `bytes`.
  void AddSamples(const std::uint8_t* bytes, const os::PcmFormat& format, std::uint64_t frames);
  void AddSilence(std::uint64_t frames);
  // Adds the peaks of `next`, whose frames follow these: the peak that
  // both share is the lowest and highest of both parts.
  void Append(PeakCells&& next);
  // The unfinished last peak, at the song's end.
  void FinishLast();
  // The finished peaks not yet taken.
  std::vector<PeakPair>& Finished() { return finished_; }

 private:
  static constexpr PeakPair kNoPeak{.low = std::numeric_limits<float>::infinity(),
                                    .high = -std::numeric_limits<float>::infinity()};
  void AddBlock(std::span<const float> samples);
  void AddOne(float sample);

  std::uint32_t framesPerPeak_;
  std::uint32_t framesInPeak_;
  bool startsInPeak_;
  PeakPair current_ = kNoPeak;
  std::vector<PeakPair> finished_;
  std::vector<float> block_;
};

class PeakMaker final : public FrameListener {
 public:
  explicit PeakMaker(PeakConsumer consumer) : consumer_(std::move(consumer)) {}

  void Start(const os::PcmFormat& format, unsigned pieces) override;
  void Take(const SongFrames& frames) override;
  void Restart() override;
  void Finish(std::uint64_t bytes) override;

 private:
  struct Piece {
    std::optional<PeakCells> cells;
    double fractionRead = -1.0;
  };

  void Add(PeakCells& cells, const SongFrames& frames);
  // A batch of about a second keeps the hand-overs few.
  void HandOnBatch();
  void HandOn(bool end);

  PeakConsumer consumer_;
  os::PcmFormat format_;
  std::uint32_t framesPerPeak_ = 1;
  double secondsPerPeak_ = 0.0;
  double fractionRead_ = -1.0;
  std::optional<PeakCells> cells_;  // the first piece's
  std::vector<Piece> further_;      // by piece; the first one's place unused
  std::uint64_t made_ = 0;          // peaks made since the frames last came from the start
  std::uint64_t handedOn_ = 0;      // peaks handed on
};
