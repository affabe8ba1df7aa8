#include "audio/excerpt.h"

#include <cmath>
#include <cstdio>
#include <numbers>

std::uint64_t ExcerptStartFrame(const ExcerptOptions& excerpt, std::uint32_t sampleRate) {
  return static_cast<std::uint64_t>(std::llround(excerpt.startSeconds * sampleRate));
}

std::string DescribeTime(double seconds) {
  if (!(seconds > 0.0)) seconds = 0.0;  // no time is negative
  char text[64];
  const double nanoseconds = std::round(seconds * 1e9);
  if (nanoseconds >= 0x1p63) {
    // Centuries, which no input lasts: whole seconds say enough.
    std::snprintf(text, sizeof text, "%.0f:%02.0f.000", std::floor(seconds / 60),
                  std::fmod(std::floor(seconds), 60.0));
    return text;
  }
  // Whole nanoseconds, the unit that the command line reads times in, so the
  // text reads back as the same time.
  const auto total = static_cast<std::uint64_t>(nanoseconds);
  const std::uint64_t wholeSeconds = total / 1'000'000'000;
  std::snprintf(text, sizeof text, "%llu:%02llu.%09llu",
                static_cast<unsigned long long>(wholeSeconds / 60),
                static_cast<unsigned long long>(wholeSeconds % 60),
                static_cast<unsigned long long>(total % 1'000'000'000));
  // Milliseconds always, finer digits only where the time has them.
  std::string described(text);
  while (described.size() - described.find('.') > 4 && described.back() == '0') {
    described.pop_back();
  }
  return described;
}

namespace {

// 0 at `position` 0, rising as half a cosine wave to 1 at `length`.
double Ramp(double position, double length) {
  if (position >= length) return 1.0;
  return 0.5 * (1.0 - std::cos(std::numbers::pi * position / length));
}

}  // namespace

double FadeGain(const ExcerptOptions& excerpt, std::uint32_t sampleRate, std::size_t frame,
                std::size_t totalFrames) {
  double gain = 1.0;
  const double fadeIn = excerpt.fadeInSeconds * sampleRate;
  if (fadeIn > 0.0) gain *= Ramp(static_cast<double>(frame), fadeIn);
  const double fadeOut = excerpt.fadeOutSeconds * sampleRate;
  if (fadeOut > 0.0) gain *= Ramp(static_cast<double>(totalFrames - 1 - frame), fadeOut);
  return gain;
}

SampleShaper ExcerptShaper(const ExcerptOptions& excerpt, std::uint32_t sampleRate, double gain) {
  return [excerpt, sampleRate, gain](std::span<float> samples, std::size_t firstFrame,
                                     std::size_t totalFrames) {
    for (std::size_t frame = 0; frame < samples.size(); ++frame) {
      samples[frame] *= static_cast<float>(
          gain * FadeGain(excerpt, sampleRate, firstFrame + frame, totalFrames));
    }
  };
}
