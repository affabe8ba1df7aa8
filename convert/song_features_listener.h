// The excerpt suggestion's share of one reading of the input: handed the
// decoded frames as the reading goes, it keeps the song's features
// (suggest/song_features.h) for suggest::SuggestExcerpt(), so that whatever
// else reads the input (the conversion's checks, the excerpt window's
// waveform) needs no second pass.
//
// An MP3 file decoded in pieces, each on a thread of its own, gives each
// piece an analyser of its own, joined in order at the end: the features
// are the very ones that one reader gives.  Frames are interleaved PCM of
// the format given, counted per channel; the analysers read their mono mix.
// Memory: the features (a few MiB for an hour) and a block of samples per
// piece.  Every member throws std::bad_alloc when memory runs out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mp3/mp3_decoder.h"
#include "os/sound/pcm_format.h"
#include "suggest/excerpt_analyser.h"
#include "suggest/song_features.h"

class SongFeaturesListener {
 public:
  // For frames of `format`, read by at most `pieces` pieces at once.
  SongFeaturesListener(const os::PcmFormat& format, unsigned pieces);

  // Frames that a decoding counted (DecodingWatch::frames): on the thread
  // of their piece, each piece's in order.
  void Take(const CountedFrames& counted);

  // The decoding reads the input afresh from its start
  // (DecodingWatch::restart): what the pieces read is dropped.
  void Restart();

  // `frames` frames from `bytes`, which follow those read so far (a reading
  // in one piece, as a WAV file's).
  void Add(const std::uint8_t* bytes, std::uint64_t frames);

  // `frames` frames of silence, which follow those read so far.
  void AddSilence(std::uint64_t frames);

  // The features of all the frames read, once the reading has ended.
  [[nodiscard]] suggest::SongFeatures Features() &&;

 private:
  os::PcmFormat format_;
  // By piece: the first from the song's start, a further one from its
  // first frames, made when they come.
  std::vector<std::optional<suggest::ExcerptAnalyser>> pieces_;
};
