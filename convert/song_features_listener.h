// The excerpt suggestion's listener to a song's one reading
// (reading/song_reading.h): handed the frames as the reading goes, it keeps
// the song's features (suggest/song_features.h) for
// suggest::SuggestExcerpt().
//
// A song read in pieces, each on a thread of its own, gives each piece an
// analyser of its own, joined in order at the end: the features are the
// very ones that one reader gives.  The analysers read the frames' mono
// mix.  Memory: the features (a few MiB for an hour) and a block of samples
// per piece.  Every member throws std::bad_alloc when memory runs out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "os/sound/pcm_format.h"
#include "reading/frame_listener.h"
#include "suggest/excerpt_analyser.h"
#include "suggest/song_features.h"

class SongFeaturesListener final : public FrameListener {
 public:
  void Start(const os::PcmFormat& format, unsigned pieces) override;
  void Take(const SongFrames& frames) override;
  void Restart() override;
  void Finish(std::uint64_t bytes) override;

  // The features of all the frames read, once the reading has finished.
  [[nodiscard]] suggest::SongFeatures Features() &&;

 private:
  os::PcmFormat format_;
  // By piece: the first from the song's start, a further one from its
  // first frames, made when they come.
  std::vector<std::optional<suggest::ExcerptAnalyser>> pieces_;
};
