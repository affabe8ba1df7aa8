// Where an excerpt of a song should start, for a ringtone: the beginning of
// its chorus, the section that repeats most and sounds fullest, on a beat.
// Where the song gives no such section, the start of its first sound.
//
// The method follows the chorus detection of Goto's RefraiN and the chroma
// self-similarity work after it (Bartsch and Wakefield's thumbnails,
// Müller's transposition-invariant self-similarity), beat-synchronous as in
// Ellis's chroma features:
//  1. beats (beat_grid.h); the chroma of each beat, log-compressed,
//     centred and normalised, and its loudness;
//  2. the similarity of every beat with every later one, at the best of the
//     12 transpositions, so that a chorus sung a step higher still matches;
//  3. along each lag, the runs of similar beats at least a few bars long
//     that stand out from the lags beside them (a repetition, not a
//     stationary sound): each is one section heard again;
//  4. for each beat, how many other times its section is heard;
//  5. of the sections' starts, the one heard most often, louder ones first
//     among equals.
#pragma once

#include <cstdint>

#include "suggest/song_features.h"

namespace suggest {

enum class SuggestionKind {
  kChorus,       // the start of the section heard most often
  kFirstSound,   // no chorus: the start of the first sound
};

// Why a song gives no chorus.
enum class NoChorusReason {
  kNone,           // it gives one
  kShort,          // the song is no longer than the excerpt
  kSilent,         // nothing in it reaches the sound threshold
  kNoBeat,         // no steady beat (noise, speech, free time)
  kNoRepetition,   // no section is heard twice
};

struct ExcerptSuggestion {
  double startSeconds = 0.0;  // into the song, whole milliseconds
  SuggestionKind kind = SuggestionKind::kFirstSound;
  NoChorusReason why = NoChorusReason::kNone;
  unsigned timesHeard = 0;    // of a chorus: how often its section is heard
};

// The suggestion for an excerpt of `limitSeconds` from `features`.  Throws
// std::bad_alloc when memory runs out (a few MiB for an hour).
[[nodiscard]] ExcerptSuggestion SuggestExcerpt(const SongFeatures& features, double limitSeconds);

}  // namespace suggest
