/*
 * Turns a suggest::ExcerptSuggestion into the status line's text. Place() picks a template by the
 * suggestion's reason, and its placeholder is then filled with the start time as m:ss. The
 * tooltip's why gives the exact time and the command line's description of the choice. The two
 * other statuses cover a press made before decoding ends and a suggestion that found no memory.
 */
#include "app/excerpt_suggestion_status.h"

#include "app/excerpt_summary.h"
#include "audio/excerpt.h"
#include "convert/excerpt_suggestion_reading.h"
#include "os/text/text_encoding.h"

namespace {

// The place, and why it is not a chorus; %1 is the time.
QString Place(const suggest::ExcerptSuggestion& suggestion) {
  switch (suggestion.why) {
    case suggest::NoChorusReason::kNone:
      // This arg() puts the count in %1; the time then goes into %2, the lowest placeholder left,
      // at the caller's arg().
      return QStringLiteral("繰り返し %1 回の区間の先頭（%2）").arg(suggestion.timesHeard);
    case suggest::NoChorusReason::kShort:
      return QStringLiteral("曲が範囲より短いため、最初の音から（%1）");
    case suggest::NoChorusReason::kSilent:
      return QStringLiteral("無音の曲のため、曲の先頭から（%1）");
    case suggest::NoChorusReason::kNoBeat:
      return QStringLiteral("一定の拍がないため、最初の音から（%1）");
    case suggest::NoChorusReason::kNoRepetition:
      return QStringLiteral("繰り返す区間がないため、最初の音から（%1）");
  }
  // Reached only with a value outside the listed cases; the bare placeholder still shows the time.
  return QStringLiteral("%1");
}

}  // namespace

ExcerptStatus SuggestionStatus(const std::filesystem::path& input,
                               const suggest::ExcerptSuggestion& suggestion) {
  // Worked: a chorus heard 3 times, starting at 161.2 s, reads as 繰り返し 3 回の区間の先頭（2:41）, since 161
  // s is 2 min 41 s.
  return {.cause = Place(suggestion).arg(MinutesAndSeconds(suggestion.startSeconds)),
          .playTooltip = {},
          .why = {.subject = os::PathToUtf16(input.native()),
                  .step = "suggest",
                  .reason = "chose " + DescribeTime(suggestion.startSeconds) + " (" +
                            DescribeSuggestion(suggestion) + ")"}};
}

// The why is empty, so the status line's tooltip stays empty.
ExcerptStatus SuggestionWaitingStatus() {
  return {.cause = QStringLiteral("曲を読み終えたらおすすめの位置にします"),
          .playTooltip = {},
          .why = {}};
}

ExcerptStatus SuggestionWithoutMemoryStatus(const std::filesystem::path& input) {
  return {.cause = QStringLiteral("メモリーが足りないため、おすすめの位置を決められません"),
          .playTooltip = {},
          .why = {.subject = os::PathToUtf16(input.native()),
                  .step = "suggest",
                  .reason = "no memory for the song's features"}};
}
