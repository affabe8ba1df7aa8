/*
 * Suggests where the excerpt should start by reading the whole song once through a features
 * listener, and puts that suggestion into words. SuggestExcerptFor routes the input and takes its
 * target as a conversion does, but reads the whole song instead of the excerpt.
 */
#include "convert/excerpt_suggestion_reading.h"

#include <new>
#include <string>

#include "convert/conversion.h"
#include "convert/song_features_listener.h"
#include "reading/song_reading.h"

std::expected<suggest::ExcerptSuggestion, ConversionResult> SuggestExcerptFor(
    const ConversionRequest& request, const SoundLibraries& libraries) {
  const std::expected<RoutedSong, ConversionFailure> song = RouteSong(request.input);
  if (!song) return std::unexpected(FailedResult(song.error()));
  const ConversionTarget target = TargetOf(request);
  try {
    SongFeaturesListener features;
    const std::expected<WholeSong, ConversionFailure> read = ReadWholeSong(
        *song,
        {.listener = features,
         .stop = {},
         .outputRate = target.sampleRate,
         .pieces = MachinePieceLimits(),
         .reporter = {.progress = request.reporter.progress, .traceLine = {}, .note = {}}},
        libraries);
    if (!read) return std::unexpected(FailedResult(read.error()));
    // The length passed is byteLimit / 2 over the rate, with integer halving first, so 64000 bytes
    // at 16000 Hz gives 2.0.
    return suggest::SuggestExcerpt(std::move(features).Features(),
                                   static_cast<double>(target.byteLimit / 2) / target.sampleRate);
  } catch (const std::bad_alloc&) {
    return std::unexpected(FailedResult(FailureWithoutBox(
        {.subject = song->subject, .step = "suggest", .reason = "no memory for the song's features"})));
  }
}

std::string DescribeSuggestion(const suggest::ExcerptSuggestion& suggestion) {
  switch (suggestion.why) {
    case suggest::NoChorusReason::kNone:
      return "the start of a section heard " + std::to_string(suggestion.timesHeard) + " times";
    case suggest::NoChorusReason::kShort:
      return "the first sound: the song is no longer than the excerpt";
    case suggest::NoChorusReason::kSilent:
      return "the start: the song is silent";
    case suggest::NoChorusReason::kNoBeat:
      return "the first sound: the song has no steady beat";
    case suggest::NoChorusReason::kNoRepetition:
      return "the first sound: no section of the song is heard twice";
  }
  // A reason outside the enumeration gives an empty description.
  return {};
}
