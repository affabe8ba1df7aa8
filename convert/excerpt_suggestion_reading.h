// The suggested excerpt of a request's input (suggest/excerpt_suggestion.h):
// the input's one reading from its start to its end
// (reading/song_reading.h), its frames handed to the analyser
// (song_features_listener.h) as they are read, as the excerpt window's
// waveform reads them (a decoded file in pieces on several cores where the
// conversion would cut it, with the same suggestion as one reader gives).
#pragma once

#include <expected>
#include <string>

#include "convert/request.h"
#include "convert/result.h"
#include "suggest/excerpt_suggestion.h"

// The suggestion for the excerpt that `request` would write (the limit of
// its model and kind).  Reports the step "decoding" (an MP3 file) or
// "reading" (a WAV file) on the request's reporter, no trace line.  Standard
// input is read once, for the conversion, so it gets no suggestion: the
// caller refuses it first (the reading would fail).  A failure is the
// conversion's own for the same input, found by this reading.
[[nodiscard]] std::expected<suggest::ExcerptSuggestion, ConversionResult> SuggestExcerptFor(
    const ConversionRequest& request, const SoundLibraries& libraries);

// Why `suggestion` starts where it does, as the command line says it after
// the time: "the start of a section heard 3 times", "the first sound: ...".
[[nodiscard]] std::string DescribeSuggestion(const suggest::ExcerptSuggestion& suggestion);
