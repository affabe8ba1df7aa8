/*
 * Checks the sample codecs. DecodeMono reads a number of interleaved frames, in an os::PcmFormat
 * from riff::PcmOf, into one float per frame, averaging the channels. Each width is scaled so that
 * its lowest code is -1. EncodeSigned16 turns floats into little-endian 16-bit bytes, rounding and
 * clipping them.
 */
#include "audio/pcm_samples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/riff_builder.h"

namespace {

// Each value is cut to its low byte, so literal byte lists read naturally.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

struct DecodeCase {
  const char* name;
  std::uint16_t bits;
  std::vector<std::uint8_t> bytes;  // one mono frame
  float value;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class DecodeMonoTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeMonoTest, ScalesEachWidthToFullScaleOne) {
  // Starts at 99 so that a frame left unwritten cannot pass as any expected value.
  float out = 99;
  DecodeMono(GetParam().bytes.data(), riff::PcmOf(riff::Pcm(1, 8000, GetParam().bits)), 1, &out);
  EXPECT_FLOAT_EQ(out, GetParam().value);
}

// 8-bit is unsigned, centred on 0x80, with a step of 1/128. The signed widths are little-endian
// two's complement over 2^(bits-1): 0x4000 / 32768 = 0.5 and 0x200000 / 8388608 = 0.25.
INSTANTIATE_TEST_SUITE_P(
    Widths, DecodeMonoTest,
    testing::Values(DecodeCase{"U8Middle", 8, Bytes({0x80}), 0.0f},
                    DecodeCase{"U8Lowest", 8, Bytes({0x00}), -1.0f},
                    DecodeCase{"U8Highest", 8, Bytes({0xFF}), 127.0f / 128},
                    DecodeCase{"S16Lowest", 16, Bytes({0x00, 0x80}), -1.0f},
                    DecodeCase{"S16MinusOne", 16, Bytes({0xFF, 0xFF}), -1.0f / 32768},
                    DecodeCase{"S16Half", 16, Bytes({0x00, 0x40}), 0.5f},
                    DecodeCase{"S24Lowest", 24, Bytes({0x00, 0x00, 0x80}), -1.0f},
                    DecodeCase{"S24MinusOne", 24, Bytes({0xFF, 0xFF, 0xFF}), -1.0f / 8388608},
                    DecodeCase{"S24Quarter", 24, Bytes({0x00, 0x00, 0x20}), 0.25f},
                    DecodeCase{"S32Lowest", 32, Bytes({0, 0, 0, 0x80}), -1.0f},
                    DecodeCase{"S32Half", 32, Bytes({0, 0, 0, 0x40}), 0.5f}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(DecodeMonoTest, MixDownAveragesAllChannels) {
  // Three channels of 16 bits: (0.5 + 0.25 - 0.75) / 3 and (-1 - 1 - 1) / 3.
  const std::string bytes = riff::Pcm16({16384, 8192, -24576, -32768, -32768, -32768});
  // Two output frames are decoded from six samples.
  float out[2] = {};
  DecodeMono(reinterpret_cast<const std::uint8_t*>(bytes.data()),
             riff::PcmOf(riff::Pcm(3, 8000, 16)), 2, out);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[1], -1.0f);
}

TEST(DecodeMonoTest, StereoIsTheAverageOfItsTwoChannels) {
  // The first frame is (0.5 - 0.25) / 2 = 0.125.
  const std::string bytes = riff::Pcm16({16384, -8192, -32768, -32768});
  float out[2] = {};
  DecodeMono(reinterpret_cast<const std::uint8_t*>(bytes.data()),
             riff::PcmOf(riff::Pcm(2, 8000, 16)), 2, out);
  EXPECT_FLOAT_EQ(out[0], 0.125f);
  EXPECT_FLOAT_EQ(out[1], -1.0f);
}

// The formats refused are a conversion's refusals (sample_conversion_test).
TEST(IsDecodableTest, TakesEveryWidthAndChannelCount) {
  for (const std::uint16_t bits : {8, 16, 24, 32}) {
    for (const std::uint16_t channels : {1, 2, 6}) {
      EXPECT_TRUE(IsDecodable(riff::PcmOf(riff::Pcm(channels, 44100, bits))))
          << bits << " bits, " << channels << " channels";
    }
  }
}

TEST(EncodeSigned16Test, RoundsToNearestAndClips) {
  // ±1.5 clip to the extremes. 1.0 becomes 32767 because 32768 does not fit. The three tiny values
  // are 0.5, 1.5 and -0.6 steps.
  const float in[] = {0.0f, 1.0f, -1.0f, 1.5f, -1.5f, 0.5f / 32768, 1.5f / 32768, -0.6f / 32768};
  std::uint8_t out[2 * std::size(in)] = {};
  EncodeSigned16(in, std::size(in), out);
  std::vector<std::int16_t> values;
  for (std::size_t i = 0; i < std::size(in); ++i) {
    // Rebuilds each little-endian pair as a signed value.
    values.push_back(static_cast<std::int16_t>(out[2 * i] | (out[2 * i + 1] << 8)));
  }
  // Halves go to the even neighbour.
  EXPECT_EQ(values, (std::vector<std::int16_t>{0, 32767, -32768, 32767, -32768, 0, 2, -1}));
}

}  // namespace
