// The excerpt that the dialog lets the user choose, in the dialog's terms:
// its limit in seconds, kept inside the input and the limit, its start as
// "m:ss.fff", and the one line that tells what 変換する will write.
#pragma once

#include <QString>
#include <optional>

#include "audio/excerpt.h"
#include "audio/model_profile.h"

// The longest excerpt that a file of `kind` holds for a model of `profile`:
// 30 s for the user sound, 10 s for the opening sound.
[[nodiscard]] double ExcerptLimitSeconds(const ModelProfile& profile, SoundKind kind);

// How long the excerpt from `startSeconds` is: the limit, or less where the
// input of `inputSeconds` (unset: not known yet) ends first.
[[nodiscard]] double ExcerptLength(double startSeconds, double limitSeconds,
                                   std::optional<double> inputSeconds);

// The longest fade that the excerpt from `startSeconds` takes.
[[nodiscard]] double LongestFade(double startSeconds, double limitSeconds,
                                 std::optional<double> inputSeconds);

// `excerpt` kept inside the input and the limit: its start no later than
// where an excerpt of the limit ends with the input (and never before 0),
// to the millisecond; each fade no longer than the excerpt, to the tenth of
// a second; a loudness target from −70 to 0 LUFS.
[[nodiscard]] ExcerptOptions ClampExcerpt(ExcerptOptions excerpt, double limitSeconds,
                                          std::optional<double> inputSeconds);

// "1:05.250" (minutes, seconds, milliseconds, and any finer digits the time
// has), as the start box shows it: it reads back as the same time.
[[nodiscard]] QString FormatStartTime(double seconds);

// "1:05": whole minutes and seconds, as the summary and the status line
// show a time.
[[nodiscard]] QString MinutesAndSeconds(double seconds);

// `number` ("-14.0") with its minus written as the minus sign U+2212, as the
// window and the summary write every negative number.
[[nodiscard]] QString WithMinusSign(QString number);

// "1:05–1:35, フェードアウト 2 s, −14 LUFS": the excerpt, its fades and its
// loudness target, the parts at their defaults left out.
[[nodiscard]] QString DescribeExcerpt(const ExcerptOptions& excerpt, double limitSeconds,
                                      std::optional<double> inputSeconds);
