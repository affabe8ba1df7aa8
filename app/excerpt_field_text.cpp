/*
 * Turns the excerpt window's typed texts into values or Japanese refusal reasons, and formats
 * values and notes back for display. Each Read function trims the text, hands it to a shared
 * parser, and maps each parse error to its own message; a start must be given, while an empty fade
 * or "なし" means no fade. The Note functions return empty when the used value equals the asked one,
 * otherwise a sentence saying what was used instead.
 */
#include "app/excerpt_field_text.h"

#include <QLocale>
#include <cmath>
#include <string>

#include "app/excerpt_summary.h"
#include "audio/excerpt_values.h"
#include "audio/loudness.h"

namespace {

const QString kDecimalComma = QStringLiteral("小数点には「.」を使ってください（例: %1）");

// The text as the command line would be given it.
std::string Typed(const QString& text) { return text.trimmed().toStdString(); }

// "30.0", "2.25", "−14.0": at least one decimal, and every one the value has.
QString Decimal(double value) {
  if (value == 0.0) value = 0.0;  // no "−0"
  // Whole values get one decimal (30 gives "30.0"); others get the shortest digits that round-trip
  // (2.25 stays "2.25").
  const QString text = value == std::trunc(value)
                           ? QString::number(value, 'f', 1)
                           : QString::number(value, 'f', QLocale::FloatingPointShortest);
  return WithMinusSign(text);
}

}  // namespace

FieldReading ReadStartText(const QString& text) {
  const std::string typed = Typed(text);
  // An empty start is refused rather than defaulted, unlike the fade.
  if (typed.empty()) return std::unexpected(QStringLiteral("開始位置を入力してください"));
  const std::expected<double, TimeError> seconds = ParseTime(typed);
  if (seconds) return *seconds;
  switch (seconds.error()) {
    case TimeError::kNegative:
      return std::unexpected(QStringLiteral("負の時間は指定できません"));
    case TimeError::kDecimalComma:
      return std::unexpected(kDecimalComma.arg(QStringLiteral("2:00.5")));
    case TimeError::kTooLate:
      return std::unexpected(QStringLiteral("24:00:00 より後は指定できません"));
    case TimeError::kMalformed:
      break;
  }
  return std::unexpected(QStringLiteral("時間として読めません（例: 1:05、65.5、1:05:00）"));
}

QString StartPastTheEndReason(double inputSeconds) {
  return QStringLiteral("曲は %1 で終わるため、それより前を指定してください")
      .arg(FormatStartTime(inputSeconds));
}

QString StartNote(double askedSeconds, double usedSeconds) {
  if (askedSeconds == usedSeconds) return {};
  return QStringLiteral("%1 からでは範囲が曲の終わりを越えるため %2 にしました")
      .arg(FormatStartTime(askedSeconds), FormatStartTime(usedSeconds));
}

FieldReading ReadFadeText(const QString& text) {
  const std::string typed = Typed(text);
  if (typed.empty() || text.trimmed() == QStringLiteral("なし")) return 0.0;
  const std::expected<double, TimeError> seconds = ParseTime(typed);
  if (seconds) return *seconds;
  switch (seconds.error()) {
    case TimeError::kNegative:
      return std::unexpected(QStringLiteral("負の時間は指定できません"));
    case TimeError::kDecimalComma:
      return std::unexpected(kDecimalComma.arg(QStringLiteral("2.5")));
    case TimeError::kTooLate:
      // Longer than any excerpt: the window uses the longest fade it has.
      return static_cast<double>(kLatestTimeSeconds);
    case TimeError::kMalformed:
      break;
  }
  return std::unexpected(QStringLiteral("秒数で入力してください（例: 2.5、なし）"));
}

QString FadeText(double seconds) {
  // Zero or negative becomes なし, the same word ReadFadeText() reads back as zero.
  return seconds > 0.0 ? Decimal(seconds) : QStringLiteral("なし");
}

QString FadeNote(double askedSeconds, double usedSeconds) {
  if (askedSeconds == usedSeconds) return {};
  // A used fade of zero means the range could not hold any fade, so it gets its own sentence.
  if (usedSeconds == 0.0) {
    return QStringLiteral("範囲が短すぎてフェードを付けられないため なし にしました");
  }
  // %1 appears twice so both slots take the same limit; 3.0 gives "3.0 秒より長い…3.0 秒".
  return QStringLiteral("%1 秒より長いフェードは指定できないため %1 秒にしました")
      .arg(Decimal(usedSeconds));
}

FieldReading ReadLoudnessText(const QString& text) {
  const std::expected<double, NumberError> lufs = ParseLoudness(Typed(text));
  if (lufs) return *lufs;
  if (lufs.error() == NumberError::kDecimalComma) {
    return std::unexpected(kDecimalComma.arg(WithMinusSign(QStringLiteral("-14.5"))));
  }
  return std::unexpected(
      QStringLiteral("数値で入力してください（例: %1）").arg(WithMinusSign(QStringLiteral("-14"))));
}

QString LoudnessTargetText(double lufs) { return Decimal(lufs); }

QString LoudnessNote(double askedLufs, double usedLufs) {
  if (askedLufs == usedLufs) return {};
  const QString limit = WithMinusSign(QString::number(usedLufs));
  // The adjective follows the side of the limit the asked value fell on: asked -30 against a used
  // -24 says 小さい.
  return QStringLiteral("%1 LUFS より%2値は指定できないため %1 LUFS にしました")
      .arg(limit, askedLufs < usedLufs ? QStringLiteral("小さい") : QStringLiteral("大きい"));
}
