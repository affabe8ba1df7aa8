#include "audio/excerpt.h"

#include <cmath>
#include <cstdio>
#include <numbers>

ExcerptOptions g_excerpt;

std::uint64_t ExcerptStartFrame(std::uint32_t sampleRate) {
  return static_cast<std::uint64_t>(std::llround(g_excerpt.startSeconds * sampleRate));
}

std::string DescribeTime(double seconds) {
  const auto millis = static_cast<long long>(std::llround(seconds * 1000.0));
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", millis / 60000, millis / 1000 % 60,
                millis % 1000);
  return text;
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

os::SampleShaper ExcerptShaper(const ExcerptOptions& excerpt, std::uint32_t sampleRate,
                               double gain) {
  return [excerpt, sampleRate, gain](float* samples, std::size_t channels,
                                     std::size_t firstFrame, std::size_t frames,
                                     std::size_t totalFrames) {
    for (std::size_t frame = 0; frame < frames; ++frame) {
      const auto factor = static_cast<float>(
          gain * FadeGain(excerpt, sampleRate, firstFrame + frame, totalFrames));
      for (std::size_t channel = 0; channel < channels; ++channel) {
        samples[frame * channels + channel] *= factor;
      }
    }
  };
}
