// The excerpt's arithmetic: a short PCM sound that the input describes
// (rate, channels, bits, length, samples) with a start, fades and a loudness
// target, loaded and converted as the WAV route does it (LoadPcmData with the
// route's bounds, ConvertAndSave) through the real libsoxr resampler, for a
// model of either rate and a limit that is the kind's own or a short one.
//
// Invariants: the conversion ends exactly as the options and the input
// allow: refused for a start at or past the end, for no output frame or
// for a fade longer than the excerpt, else written (the loudness may still
// give up on a true peak it cannot bring under the ceiling), and written
// with exactly the frames that the limit and the input from the start allow;
// no sample wraps: each has the sign of the unclipped floating-point result
// and, without a loudness target, is that result rounded and clipped; a
// fade-in starts and a fade-out ends at 0; the loudness note's gain is
// finite and a gain keeps the true peak under the ceiling; the same input
// and options give the same bytes twice.
//
// Input: 15 bytes of parameters (missing bytes read as 0), then sample bytes
// repeated to the sound's length.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <spanstream>
#include <string>
#include <vector>

#include "audio/excerpt.h"
#include "audio/excerpt_rendering.h"
#include "audio/loudness.h"
#include "audio/model_profile.h"
#include "audio/pcm_data.h"
#include "audio/sample_conversion.h"
#include "fuzz/fuzz_support.h"
#include "os/sound/resampler_soxr.h"

namespace {

constexpr std::array<std::uint32_t, 10> kRates = {8000,  11025, 16000, 22050, 32000,
                                                  44100, 48000, 88200, 96000, 192000};
constexpr std::array<std::uint16_t, 4> kBits = {8, 16, 24, 32};
constexpr const char16_t* kModels[] = {u"KIRU413P", u"KM520S"};

// Reads the parameters; past the input's end every byte is 0.
class Parameters {
 public:
  Parameters(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : (at_++, 0); }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  std::span<const std::uint8_t> Rest() const {
    return at_ < size_ ? std::span(data_ + at_, size_ - at_) : std::span<const std::uint8_t>();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct Case {
  os::PcmFormat format;
  std::uint64_t frames = 0;
  ConversionTarget target;
  std::vector<std::uint8_t> wave;  // the sound as a RIFF/WAVE file
};

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

std::vector<std::uint8_t> WaveFile(const os::PcmFormat& format, std::uint64_t frames,
                                   std::span<const std::uint8_t> pattern) {
  const auto dataBytes = static_cast<std::uint32_t>(frames * format.blockAlign);
  std::vector<std::uint8_t> wave;
  for (const char c : std::string_view("RIFF")) wave.push_back(static_cast<std::uint8_t>(c));
  Put32(wave, 36 + dataBytes);
  for (const char c : std::string_view("WAVEfmt ")) wave.push_back(static_cast<std::uint8_t>(c));
  Put32(wave, 16);
  Put16(wave, 1);
  Put16(wave, format.channels);
  Put32(wave, format.sampleRate);
  Put32(wave, format.sampleRate * format.blockAlign);
  Put16(wave, format.blockAlign);
  Put16(wave, format.bitsPerSample);
  for (const char c : std::string_view("data")) wave.push_back(static_cast<std::uint8_t>(c));
  Put32(wave, dataBytes);
  for (std::uint32_t i = 0; i < dataBytes; ++i) {
    wave.push_back(pattern.empty() ? 0 : pattern[i % pattern.size()]);
  }
  return wave;
}

Case Describe(const std::uint8_t* data, std::size_t size) {
  Parameters in(data, size);
  Case c;
  c.format.sampleRate = kRates[in.Byte() % kRates.size()];
  c.format.channels = static_cast<std::uint16_t>(in.Byte() % 8 + 1);
  c.format.bitsPerSample = kBits[in.Byte() % kBits.size()];
  c.format.blockAlign = static_cast<std::uint16_t>(c.format.channels * c.format.bitsPerSample / 8);
  const std::uint8_t flags = in.Byte();
  // At most 0.6 s: long enough for a loudness (0.4 s), short enough that
  // a run with its renders stays fast.
  c.frames = in.Word() % (c.format.sampleRate * 6 / 10 + 1);
  c.target.excerpt.startSeconds = in.Word() / 10000.0;
  c.target.excerpt.fadeInSeconds = in.Word() / 10000.0;
  c.target.excerpt.fadeOutSeconds = in.Word() / 10000.0;
  if (const std::uint8_t loudness = in.Byte(); loudness != 0) {
    c.target.excerpt.loudness = kLowestLoudnessTarget + (loudness - 1) *
                                                            (kHighestLoudnessTarget -
                                                             kLowestLoudnessTarget) / 254.0;
  }
  const std::uint16_t shortLimit = in.Word();
  const ModelProfile profile = LookupModelProfile(kModels[flags & 1]);
  c.target.sampleRate = profile.sampleRate;
  c.target.byteLimit = (flags & 4) != 0
                           ? 2 * (std::size_t{shortLimit} + 1)
                           : OutputByteLimit(profile, (flags & 2) != 0 ? SoundKind::kOpening
                                                                       : SoundKind::kUserSound);
  c.wave = WaveFile(c.format, c.frames, in.Rest());
  return c;
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Run {
  std::optional<ConversionFailure> failure;
  std::vector<std::uint8_t> output;
  std::string note;
};

Run Convert(const Case& c, const PcmData& source, os::ResamplerFactory& resamplers,
            const std::filesystem::path& output) {
  Run run;
  const progress::Reporter reporter{
      .traceLine = {}, .note = [&run](std::string_view line) { run.note = line; }};
  const auto saved =
      ConvertAndSave(source, c.target, {.path = output.native()}, resamplers, reporter, u"excerpt");
  if (!saved) {
    run.failure = saved.error();
  } else {
    run.output = ReadAll(output);
  }
  std::error_code ignored;
  std::filesystem::remove(output, ignored);
  return run;
}

std::int16_t SampleAt(const std::vector<std::uint8_t>& output, std::size_t frame) {
  return static_cast<std::int16_t>(output[2 * frame] | (output[2 * frame + 1] << 8));
}

// The excerpt converted without rounding: the floating-point samples as the
// conversion shapes them with a gain of 1, before they become 16-bit.
std::vector<float> Unrounded(const Case& c, const PcmData& source,
                             os::ResamplerFactory& resamplers) {
  const SampleShaper shape = ExcerptShaper(c.target.excerpt, c.target.sampleRate, 1.0);
  std::vector<float> values;
  const auto converted = ConvertSamples(
      source,
      {.sampleRate = c.target.sampleRate,
       .byteLimit = c.target.byteLimit,
       .startFrame = ExcerptStartFrame(c.target.excerpt, c.format.sampleRate),
       .shaper = [&](std::span<float> samples, std::size_t first, std::size_t total) {
         shape(samples, first, total);
         FUZZ_CHECK(first == values.size(), "the shaper sees the frames out of order");
         values.insert(values.end(), samples.begin(), samples.end());
       }},
      resamplers, u"excerpt");
  FUZZ_CHECK(converted.has_value(), "the conversion without rounding fails");
  FUZZ_CHECK(converted->size() == 2 * values.size(), "the shaper did not see every frame");
  return values;
}

// The gain in the loudness note: "... after a gain of +3.2 dB ...".
std::optional<double> NotedGain(const std::string& note) {
  constexpr std::string_view kGain = "after a gain of ";
  const auto at = note.find(kGain);
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(note.c_str() + at + kGain.size(), nullptr);
}

void CheckWritten(const Case& c, const PcmData& source, const Run& run,
                  os::ResamplerFactory& resamplers) {
  const ExcerptOptions& excerpt = c.target.excerpt;
  const std::size_t frames = run.output.size() / 2;
  if (excerpt.fadeInSeconds > 0.0) {
    FUZZ_CHECK(SampleAt(run.output, 0) == 0, "a fade-in does not start at 0");
  }
  if (excerpt.fadeOutSeconds > 0.0) {
    FUZZ_CHECK(SampleAt(run.output, frames - 1) == 0, "a fade-out does not end at 0");
  }
  const std::optional<double> gain = NotedGain(run.note);
  if (excerpt.loudness) {
    FUZZ_CHECK(run.note.starts_with("loudness: "), "no loudness note");
    FUZZ_CHECK(run.note.find("nan") == std::string::npos &&
                   run.note.find("inf") == std::string::npos,
               ("the loudness note holds a figure that is no number: " + run.note).c_str());
    if (gain) {
      FUZZ_CHECK(std::isfinite(*gain), "the gain is not finite");
      const std::optional<LoudnessReading> after =
          MeasureLoudness(run.output, c.target.sampleRate);
      FUZZ_CHECK(after && after->truePeak <= kTruePeakCeiling,
                 "a gain takes the true peak past the ceiling");
    }
  } else {
    FUZZ_CHECK(run.note.empty(), "a loudness note without a loudness target");
  }

  const std::vector<float> unrounded = Unrounded(c, source, resamplers);
  FUZZ_CHECK(unrounded.size() == frames, "the unrounded excerpt has another length");
  for (std::size_t i = 0; i < frames; ++i) {
    const std::int16_t sample = SampleAt(run.output, i);
    FUZZ_CHECK((sample >= 0 || unrounded[i] < 0.0f) && (sample <= 0 || unrounded[i] > 0.0f),
               "a sample has the other sign than its unrounded value");
    if (!excerpt.loudness || !gain) {
      const double exact = std::clamp(static_cast<double>(unrounded[i]) * 32768.0, -32768.0,
                                      32767.0);
      FUZZ_CHECK(std::abs(sample - exact) <= 0.5001, "a sample is not its value rounded");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFolder folder;
  static os::SoxrResamplerFactory resamplers;
  const std::filesystem::path output = folder.path() / "usersound.dat";
  const Case c = Describe(data, size);

  std::ispanstream stream(
      std::span<const char>(reinterpret_cast<const char*>(c.wave.data()), c.wave.size()));
  const auto source =
      LoadPcmData(stream, OutputSampleBounds(c.target, resamplers), u"excerpt");
  FUZZ_CHECK(source.has_value(), "a well-formed sound does not load");

  // What the options and the input allow.
  const ExcerptOptions& excerpt = c.target.excerpt;
  const std::uint32_t inRate = c.format.sampleRate;
  const std::uint32_t outRate = c.target.sampleRate;
  const auto start = static_cast<std::uint64_t>(std::llround(excerpt.startSeconds * inRate));
  const std::uint64_t left = start < c.frames ? c.frames - start : 0;
  const std::uint64_t frames = std::min<std::uint64_t>(
      (left * outRate + inRate / 2) / inRate, (c.target.byteLimit + 1) / 2);
  const double seconds = static_cast<double>(frames) / outRate;
  std::string refusal;  // the failed step, "" for no audio
  bool refused = true;
  if (c.frames != 0 && start != 0 && start >= c.frames) {
    refusal = "start";
  } else if (frames == 0) {
    refusal = "";
  } else if (excerpt.fadeInSeconds > seconds || excerpt.fadeOutSeconds > seconds) {
    refusal = "fade";
  } else {
    refused = false;
  }

  const Run run = Convert(c, *source, resamplers, output);
  FUZZ_CHECK(folder.Empty(), "a file was left behind");
  if (run.failure) {
    FUZZ_CHECK(run.failure->boxes.empty(), "the excerpt's refusal shows a box");
    const std::string& step = run.failure->why.step;
    FUZZ_CHECK(refused ? step == refusal : excerpt.loudness && step == "loudness",
               "the conversion fails where the options allow it, or at another step");
    FUZZ_CHECK(run.failure->why.reason.find('-') == std::string::npos ||
                   step == "loudness",
               "a refusal gives a negative figure");
    return 0;
  }
  FUZZ_CHECK(!refused, "a conversion that the options do not allow was written");
  FUZZ_CHECK(run.output.size() == 2 * frames, "the output has the wrong length");
  CheckWritten(c, *source, run, resamplers);

  const Run again = Convert(c, *source, resamplers, output);
  FUZZ_CHECK(!again.failure && again.output == run.output && again.note == run.note,
             "the same input gives other bytes the second time");
  return 0;
}
