// A conversion reads only what its output limit needs, yet writes the same
// bytes as converting the whole input and cutting the result at the limit:
// every rate that the models meet, into both model rates, mono and stereo,
// 8- and 16-bit, at lengths just around the limit and far beyond it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spanstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/excerpt_rendering.h"
#include "audio/model_profile.h"
#include "audio/pcm_data.h"
#include "audio/sample_conversion.h"
#include "audio/wave_file.h"
#include "os/sound/resampler_soxr.h"
#include "support/riff_builder.h"
#include "support/temp_folder.h"

namespace {

// Noise over the whole band: every input sample shows in the output.
std::string NoiseSamples(const riff::Format& format, std::size_t frames) {
  std::string bytes(frames * format.blockAlign, '\0');
  std::uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The whole input loaded and converted, then cut at the limit: what the
// conversion gave before it was bounded.
std::string WholeConversionCut(const std::string& image, std::uint32_t rate, std::size_t limit) {
  std::istringstream stream(image);
  const std::expected<PcmData, ConversionFailure> source = LoadPcmData(stream, {}, u"in.wav");
  if (!source) return "load failed";
  os::SoxrResamplerFactory resamplers;
  const std::expected<std::vector<std::uint8_t>, ConversionFailure> samples =
      ConvertSamples(
          *source, {.sampleRate = rate, .byteLimit = SIZE_MAX, .startFrame = 0, .shaper = {}},
          resamplers, u"in.wav");
  if (!samples) return "conversion failed";
  return {reinterpret_cast<const char*>(samples->data()), std::min(samples->size(), limit)};
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Case {
  std::uint32_t rate;
  const char* model;
};

// The rates of the inputs that reach the models, into both model rates.
const Case kCases[] = {
    {8000, "KIRU413P"},   {8000, "KM520S"},     {11025, "KIRU413P"},  {11025, "KM520S"},
    {16000, "KIRU413P"},  {16000, "KM520S"},    {22050, "KIRU413P"},  {22050, "KM520S"},
    {24000, "KIRU413P"},  {24000, "KM520S"},    {32000, "KIRU413P"},  {32000, "KM520S"},
    {44100, "KIRU413P"},  {44100, "KM520S"},    {48000, "KIRU413P"},  {48000, "KM520S"},
    {88200, "KIRU413P"},  {88200, "KM520S"},    {96000, "KIRU413P"},  {96000, "KM520S"},
    {176400, "KIRU413P"}, {176400, "KM520S"},   {192000, "KIRU413P"}, {192000, "KM520S"},
};

class BoundedConversionTest : public testing::TestWithParam<Case> {
 protected:
  TempFolder folder_;
  os::SoxrResamplerFactory resamplers_;
  const progress::Reporter reporter_;
};

TEST_P(BoundedConversionTest, WritesTheStartOfTheWholeConversion) {
  const Case& c = GetParam();
  const ModelProfile profile =
      LookupModelProfile(std::u16string(c.model, c.model + std::char_traits<char>::length(c.model)));
  // The 44.1 kHz models take the shorter opening sound, which keeps the table quick.
  const SoundKind kind = profile.openingAllowed ? SoundKind::kOpening : SoundKind::kUserSound;
  const std::size_t limit = OutputByteLimit(profile, kind);
  const ConversionTarget target{.sampleRate = profile.sampleRate, .byteLimit = limit, .excerpt = {}};
  const std::uint64_t limitFrames = limit / 2;

  // The shortest input whose conversion reaches the limit.
  std::uint64_t atLimit = (limitFrames * c.rate) / profile.sampleRate;
  while ((atLimit * profile.sampleRate + c.rate / 2) / c.rate < limitFrames) ++atLimit;

  // Mono and stereo, 8- and 16-bit, taking turns over the rates.
  const std::size_t turn = static_cast<std::size_t>(&c - kCases) / 2 % 4;
  const riff::Format format = riff::Pcm(turn % 2 == 0 ? 1 : 2, c.rate, turn < 2 ? 8 : 16);

  for (const std::uint64_t frames : {atLimit - 1, atLimit, atLimit + 1, atLimit + 10 * std::uint64_t{c.rate}}) {
    SCOPED_TRACE(testing::Message() << format.channels << " channel(s), " << format.bitsPerSample
                                    << "-bit, " << frames << " frames");
    const std::string samples = NoiseSamples(format, frames);
    const std::string image = riff::RiffWave(riff::FmtChunk(format) + riff::Chunk("data", samples));
    const std::string expected = WholeConversionCut(image, profile.sampleRate, limit);
    ASSERT_EQ(expected.size(), frames < atLimit ? expected.size() : limit);

    // The WAV route, from a file.
    const std::string input = folder_.File("in.wav");
    const std::string output = folder_.File("out.dat");
    std::ofstream(input, std::ios::binary) << image;
    const std::expected<PcmData, ConversionFailure> file =
        ReadWaveFile(input, target, resamplers_, reporter_, u"in.wav");
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(ConvertAndSave(*file, target, {.path = output}, resamplers_, reporter_, u"in.wav"));
    EXPECT_TRUE(ReadFile(output) == expected) << "WAV route";

    // The MP3 route's image, holding only the audio that the conversion
    // reads and counting the rest.
    const std::size_t header = image.size() - samples.size();
    const std::size_t kept = static_cast<std::size_t>(
        std::min<std::uint64_t>(samples.size(),
                                SourceBytesForOutput(riff::PcmOf(format), target, resamplers_)));
    if (frames > atLimit + 1) {
      EXPECT_LT(kept, samples.size()) << "the far input is cut";
    }
    std::ispanstream cut(std::span<const char>(image.data(), header + kept));
    const std::expected<PcmData, ConversionFailure> held = LoadPcmData(
        cut, OutputSampleBounds(target, resamplers_, samples.size() - kept), u"in.mp3");
    ASSERT_TRUE(held.has_value());
    ASSERT_TRUE(ConvertAndSave(*held, target, {.path = output}, resamplers_, reporter_, u"in.mp3"));
    EXPECT_TRUE(ReadFile(output) == expected) << "image holding " << kept << " audio bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRate, BoundedConversionTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::to_string(info.param.rate) + "_to_" + info.param.model;
                         });

}  // namespace
