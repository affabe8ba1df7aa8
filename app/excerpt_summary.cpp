/*
 * Holds the arithmetic behind the excerpt window's limits and its summary line.
 * ExcerptLimitSeconds() turns the output's byte limit into seconds. ExcerptLength() and
 * LongestFade() work from that limit and the input's length, which stays unset until decoding
 * ends. ClampExcerpt() applies them to the asked values, the start first, since the longest fade
 * depends on the start. DescribeExcerpt() and MinutesAndSeconds() format the result, with U+2212
 * for every minus.
 */
#include "app/excerpt_summary.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "audio/loudness.h"

namespace {

// "2", "0.5", "−14": a number as the summary shows it, with a real minus.
QString Number(double value) { return WithMinusSign(QString::number(value, 'g', 6)); }

}  // namespace

QString MinutesAndSeconds(double seconds) {
  // The 1e-9 lets a time such as 64.9999999999 from floating arithmetic show as 1:05, not 1:04;
  // 125.7 s shows as 2:05.
  const auto whole = static_cast<long long>(std::floor(seconds + 1e-9));
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

double ExcerptLimitSeconds(const ModelProfile& profile, SoundKind kind) {
  // Two bytes per 16-bit mono sample, so half the byte limit counts samples, and dividing by the
  // rate gives seconds.
  return static_cast<double>(OutputByteLimit(profile, kind) / 2) / profile.sampleRate;
}

double ExcerptLength(double startSeconds, double limitSeconds, std::optional<double> inputSeconds) {
  if (!inputSeconds) return limitSeconds;
  // A start at or past the input's end gives 0. A 200 s input read from 185 s with a 30 s limit
  // gives 15.
  return std::clamp(*inputSeconds - startSeconds, 0.0, limitSeconds);
}

double LongestFade(double startSeconds, double limitSeconds, std::optional<double> inputSeconds) {
  const double length = ExcerptLength(startSeconds, limitSeconds, inputSeconds);
  // An excerpt cut by the input's end has a length of whole output frames,
  // a little less than the seconds say: a fade stays clear of it.
  if (length >= limitSeconds) return limitSeconds;
  // Worked: a 15.0 s excerpt gives floor(14.999 × 10) / 10 = 14.9 s; an excerpt shorter than 1 ms
  // gives 0.
  return std::max(0.0, std::floor((length - 0.001) * 10) / 10);
}

ExcerptOptions ClampExcerpt(ExcerptOptions excerpt, double limitSeconds,
                            std::optional<double> inputSeconds) {
  // HUGE_VAL leaves the start unbounded above until the input's length is known; an input shorter
  // than the limit pins the start to 0.
  double latest = inputSeconds ? std::max(0.0, *inputSeconds - limitSeconds) : HUGE_VAL;
  // Rounded down to the millisecond, so the start as shown is no later than the latest allowed: a
  // 100 s input with a 30 s limit gives 70.000.
  latest = std::floor(latest * 1000.0) / 1000.0;
  excerpt.startSeconds = std::clamp(excerpt.startSeconds, 0.0, latest);
  // Uses the start already clamped, since the room left for a fade depends on it.
  const double longest = LongestFade(excerpt.startSeconds, limitSeconds, inputSeconds);
  excerpt.fadeInSeconds = std::clamp(excerpt.fadeInSeconds, 0.0, longest);
  excerpt.fadeOutSeconds = std::clamp(excerpt.fadeOutSeconds, 0.0, longest);
  if (excerpt.loudness) {
    excerpt.loudness = std::clamp(*excerpt.loudness, kLowestLoudnessTarget, kHighestLoudnessTarget);
  }
  return excerpt;
}

QString FormatStartTime(double seconds) { return QString::fromStdString(DescribeTime(seconds)); }

// Every hyphen becomes U+2212; the text is meant to be a formatted number, whose only hyphen is
// its sign.
QString WithMinusSign(QString number) { return number.replace(QLatin1Char('-'), QChar(0x2212)); }

QString DescribeExcerpt(const ExcerptOptions& excerpt, double limitSeconds,
                        std::optional<double> inputSeconds) {
  // The end is the start plus the excerpt's length, so an excerpt cut short by the input ends at
  // the input's end.
  const double end =
      excerpt.startSeconds + ExcerptLength(excerpt.startSeconds, limitSeconds, inputSeconds);
  QStringList parts{MinutesAndSeconds(excerpt.startSeconds) + QChar(0x2013) +
                    MinutesAndSeconds(end)};
  // Zero fades and an unset loudness are left out of the line.
  if (excerpt.fadeInSeconds > 0.0) {
    parts << QStringLiteral("フェードイン %1 s").arg(Number(excerpt.fadeInSeconds));
  }
  if (excerpt.fadeOutSeconds > 0.0) {
    parts << QStringLiteral("フェードアウト %1 s").arg(Number(excerpt.fadeOutSeconds));
  }
  if (excerpt.loudness) parts << QStringLiteral("%1 LUFS").arg(Number(*excerpt.loudness));
  return parts.join(QStringLiteral(", "));
}
