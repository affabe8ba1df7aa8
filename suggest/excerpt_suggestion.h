// Where an excerpt of a song should start, for a ringtone: the beginning of
// its chorus, the section that comes back most often and sounds fullest,
// on its first bar.  Where the song gives no such section, the start of
// its first sound.
//
// The method follows Goto's RefraiN ("A chorus section detection method
// for musical audio signals and its application to a music listening
// station", 2006): repeated sections found in chroma self-similarity, at
// any of the 12 transpositions, are gathered into families across all the
// lags they repeat at, and the family heard most wins.  Here the units are
// bars (Ellis's beat-synchronous chroma, grouped from the downbeats), and
// only the bars where a section begins may start a family member:
//  1. beats (beat_grid.h), then bars (bars.h);
//  2. the bars where a section begins (section_starts.h): novelty of the
//     phrase-to-phrase similarity, and a rise in loudness;
//  3. each start's family: the other starts whose first phrase (four
//     bars) sounds like its own, at the best transposition;
//  4. the family heard most; among equals, the louder one and the one that
//     comes in louder than what precedes it (a chorus in pop is fuller
//     than its verse); of that family, the start that is itself loudest
//     and rises most;
//  5. the strongest attack within half a beat of that bar's downbeat.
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
