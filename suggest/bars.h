// The bars of a song: its beats grouped four at a time from each downbeat,
// with the harmony and loudness of each bar.
//
// The downbeats are where the music changes most from one beat to the
// next: the harmony (chords change on the bar line, as Goto and Muraoka's
// bar-level tracking assumes) and the accent (the downbeat's attack is
// louder than the beats beside it).  A Viterbi path through the four
// places in the bar follows that evidence, one place a beat, and slips to
// another place only where the evidence insists, as where the beat
// tracker has gained or lost a beat.
#pragma once

#include <vector>

#include "suggest/song_features.h"

namespace suggest {

struct Bars {
  // One entry per whole bar, in order.
  std::vector<double> startHops;  // its downbeat, in onset hops (beat_grid.h)
  std::vector<Chroma> chroma;     // comparable chroma (chroma_similarity.h)
  std::vector<double> decibels;   // its hops' mean loudness: dB of the mean square, full scale 0
};

// The bars of the song whose features and beats (TrackBeats()) are given.
[[nodiscard]] Bars FindBars(const SongFeatures& features, const std::vector<double>& beats);

}  // namespace suggest
