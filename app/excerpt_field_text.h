// The texts of the excerpt window's fields: what each shows for a value,
// how it reads what the user typed, and the note beside it when the value
// used is not the one asked for.
//
// What is typed is read as the command line reads its options
// (audio/excerpt_values.h: full-width digits, colons, periods and minus
// signs as ASCII, a decimal comma refused), after the white space around it,
// which a line edit does not show, is dropped.  A text that is no value is
// refused with its reason; a value out of range is taken as typed, and the
// window uses the nearest value allowed and says so (the notes below).
#pragma once

#include <QString>
#include <expected>

// A value read from a field (seconds, or LUFS), or why the text is refused.
using FieldReading = std::expected<double, QString>;

// 開始位置: a time, as `--start` takes it.
[[nodiscard]] FieldReading ReadStartText(const QString& text);
// The reason for a start at or after the end of an input of `inputSeconds`.
[[nodiscard]] QString StartPastTheEndReason(double inputSeconds);
// The note for a start asked for at `askedSeconds` and used at
// `usedSeconds`, earlier since the excerpt would run past the input's end;
// empty when they are the same.
[[nodiscard]] QString StartNote(double askedSeconds, double usedSeconds);

// フェードイン, フェードアウト: seconds as `--fade-in` takes them, or なし
// (none, also an empty field).  A fade longer than a day reads as a day.
[[nodiscard]] FieldReading ReadFadeText(const QString& text);
// "なし", "2.0", "2.25": seconds as the field shows them.
[[nodiscard]] QString FadeText(double seconds);
// The note for a fade asked for as `askedSeconds` and used as the shorter
// `usedSeconds`; empty when they are the same.
[[nodiscard]] QString FadeNote(double askedSeconds, double usedSeconds);

// 音量: LUFS as `--loudness` takes them, in any range.
[[nodiscard]] FieldReading ReadLoudnessText(const QString& text);
// "−14.0", "−14.25": LUFS as the field shows them.
[[nodiscard]] QString LoudnessTargetText(double lufs);
// The note for a loudness asked for as `askedLufs` and used as `usedLufs`,
// the nearest allowed; empty when they are the same.
[[nodiscard]] QString LoudnessNote(double askedLufs, double usedLufs);
