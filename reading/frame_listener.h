// Listeners to the frames of a whole song, as its one reading
// (song_reading.h) hands them on from the song's start to its end: the
// waveform's peaks, the input kept for previews, the suggestion's analyser.
//
// Frames are PCM in the format that Start() gives, whole frames; positions
// count bytes of the song's audio from its start.  A song decoded in pieces
// on several cores hands each piece's frames on on that piece's thread:
// Take() may run for several pieces at once, never twice at once for one
// piece.  Start(), Restart() and Finish() come on the reading's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "os/sound/pcm_format.h"

struct SongFrames {
  std::size_t piece = 0;  // 0: the piece that starts at the song's start
  std::uint64_t at = 0;   // where `bytes` start
  std::span<const std::uint8_t> bytes;
  // Frames of silence that follow `bytes`: a WAV file that ends before its
  // "data" chunk does is silent to the chunk's end.  Piece 0 only.
  std::uint64_t silentFrames = 0;
  double fractionRead = -1.0;  // the part of the input read so far; negative: not known
};

class FrameListener {
 public:
  virtual ~FrameListener() = default;

  // Before any frames: their format, and the most pieces that they come in.
  virtual void Start(const os::PcmFormat& format, unsigned pieces) = 0;
  // The next frames of a piece, in order within it.
  virtual void Take(const SongFrames& frames) = 0;
  // The frames come again from the song's start, in one piece: what the
  // pieces handed on is of no use.
  virtual void Restart() = 0;
  // Every frame has been taken; the song holds `bytes` bytes of audio.
  // Where the song came in pieces, they follow each other in their order.
  virtual void Finish(std::uint64_t bytes) = 0;
};

// Several listeners as one: each gets every call, in their order.
class FrameListeners final : public FrameListener {
 public:
  explicit FrameListeners(std::vector<FrameListener*> listeners)
      : listeners_(std::move(listeners)) {}

  void Start(const os::PcmFormat& format, unsigned pieces) override {
    for (FrameListener* listener : listeners_) listener->Start(format, pieces);
  }
  void Take(const SongFrames& frames) override {
    for (FrameListener* listener : listeners_) listener->Take(frames);
  }
  void Restart() override {
    for (FrameListener* listener : listeners_) listener->Restart();
  }
  void Finish(std::uint64_t bytes) override {
    for (FrameListener* listener : listeners_) listener->Finish(bytes);
  }

 private:
  std::vector<FrameListener*> listeners_;
};
