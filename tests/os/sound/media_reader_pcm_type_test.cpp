/*
 * Checks the wave format record that PcmMediaType writes for 16-bit interleaved PCM from a rate, a
 * channel count and a channel mask. One or two channels give the 18-byte record with tag 1. Three
 * or six channels give 40 bytes with tag 0xFFFE and 22 extra bytes, which hold valid bits, the
 * mask and a sub-format. The block alignment and bytes-per-second getters must agree with the
 * record.
 */
#include "os/sound/media_reader_pcm_type.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/wave_image.h"

namespace {

struct RecordCase {
  const char* name;
  std::uint32_t sampleRate;
  std::uint16_t channels;
  std::uint32_t channelMask;
  std::size_t size;
  std::uint16_t formatTag;
  std::uint16_t extraSize;
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

class PcmMediaTypeTest : public testing::TestWithParam<RecordCase> {};

TEST_P(PcmMediaTypeTest, DescribesSixteenBitInterleavedPcm) {
  const RecordCase& c = GetParam();
  const os::PcmMediaType type(c.sampleRate, c.channels, c.channelMask);

  // GetWaveFormat sizes the vector itself, so it starts empty.
  std::vector<std::uint8_t> record;
  ASSERT_EQ(type.GetWaveFormat(record), os::kMediaOk);
  ASSERT_EQ(record.size(), c.size);
  EXPECT_EQ(ReadLe16(record, 0), c.formatTag);
  EXPECT_EQ(ReadLe16(record, 2), c.channels);
  EXPECT_EQ(ReadLe32(record, 4), c.sampleRate);
  EXPECT_EQ(ReadLe32(record, 8), c.sampleRate * c.channels * 2u);  // average bytes per second
  EXPECT_EQ(ReadLe16(record, 12), c.channels * 2u);                // block alignment
  EXPECT_EQ(ReadLe16(record, 14), 16u);
  EXPECT_EQ(ReadLe16(record, 16), c.extraSize);

  std::uint32_t block = 0;
  std::uint32_t average = 0;
  ASSERT_EQ(type.GetBlockAlignment(block), os::kMediaOk);
  ASSERT_EQ(type.GetAverageBytesPerSecond(average), os::kMediaOk);
  EXPECT_EQ(block, c.channels * 2u);
  EXPECT_EQ(average, c.sampleRate * c.channels * 2u);

  // Only the 40-byte form has the tail after offset 18. The last 16 bytes are compared as a whole.
  if (c.size == 40) {
    EXPECT_EQ(ReadLe16(record, 18), 16u);  // valid bits
    EXPECT_EQ(ReadLe32(record, 20), c.channelMask);
    const std::vector<std::uint8_t> pcmSubFormat = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                    0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                                                    0x00, 0x38, 0x9B, 0x71};
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 24, record.end()), pcmSubFormat);
  }
}

// Stereo44100 expects 44100 × 2 × 2 = 176400 bytes per second with a block of 4. Mono22050's mask
// 0x4 is not checked, because the 18-byte record holds no mask.
INSTANTIATE_TEST_SUITE_P(
    Cases, PcmMediaTypeTest,
    testing::Values(RecordCase{"Mono22050", 22050, 1, 0x4, 18, 1, 0},
                    RecordCase{"Stereo44100", 44100, 2, 0x3, 18, 1, 0},
                    RecordCase{"ThreeChannelsExtensible", 8000, 3, 0x7, 40, 0xFFFE, 22},
                    RecordCase{"FivePointOneExtensible", 48000, 6, 0x3F, 40, 0xFFFE, 22}),
    [](const testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

}  // namespace
