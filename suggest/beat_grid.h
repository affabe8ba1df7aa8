// The beats of a song, found by aubio's beat tracker (Davies and Plumbley's
// context-dependent tracking) in the spectral flux of SongFeatures, the way
// aubio's own tempo object feeds it: the flux over an adaptive median
// threshold (aubio's peak picker), a few seconds at a time.
#pragma once

#include <vector>

#include "suggest/song_features.h"

namespace suggest {

// The beats in onset hops from the song's start (hop k is k *
// grid.OnsetHop() frames in), in order; empty where the tracker finds no
// steady beat.
[[nodiscard]] std::vector<double> TrackBeats(const SongFeatures& features);

}  // namespace suggest
