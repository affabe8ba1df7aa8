// The beats of a song, found by aubio's beat tracker (Davies and Plumbley's
// context-dependent tracking) in the spectral flux of SongFeatures, the way
// aubio's own tempo object feeds it: the flux over an adaptive median
// threshold (aubio's peak picker), a few seconds at a time.  Two repairs
// follow: where the tracker fell to half the tempo for a while (fast songs)
// the skipped beats are put back, so that a bar has four beats throughout;
// and as its beat period is a whole number of hops, its beats drift a
// little off the music between its corrections: each is moved onto the
// strongest onset near it.
#pragma once

#include <vector>

#include "suggest/song_features.h"

namespace suggest {

// The beats in onset hops from the song's start (hop k is k *
// grid.OnsetHop() frames in), in order; empty where the tracker finds no
// steady beat.  Each lies on the largest flux within a fifth of a beat of
// where the tracker put it.
[[nodiscard]] std::vector<double> TrackBeats(const SongFeatures& features);

}  // namespace suggest
