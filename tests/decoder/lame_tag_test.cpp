// The LAME tag of a stream read forward, as the tap finds it on the way to
// the reader: where the stream's audio ends, by FFmpeg's rules for a file.
// The streams are the committed lame fixture (2 s at 44.1 kHz: 88200
// frames once the encoder's delay and padding are dropped) with what may
// come before or after it, handed over a few bytes at a time.
#include "decoder/lame_tag_tap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

const std::string kMp3Fixtures = std::string(SONVEXA_TEST_DATA_DIR) + "/mp3/";

std::string Fixture(const std::string& name) {
  std::ifstream file(kMp3Fixtures + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// An ID3v2 tag of `version` with `body` bytes of padding; with a footer
// when `footer` (version 4 only counts it).
std::string Id3v2(char version, std::size_t body, bool footer = false) {
  std::string tag = "ID3";
  tag += version;
  tag += '\0';
  tag += footer ? '\x10' : '\0';
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((body >> shift) & 0x7f);
  tag += std::string(body, '\0');
  if (footer) tag += "3DI" + tag.substr(3, 7);
  return tag;
}

// A source that gives at most 7 bytes a read, as a slow pipe may.
class TrickleBuffer final : public std::streambuf {
 public:
  explicit TrickleBuffer(std::string bytes) : bytes_(std::move(bytes)) {}

 protected:
  std::streamsize xsgetn(char* out, std::streamsize size) override {
    const std::size_t count =
        std::min<std::size_t>({static_cast<std::size_t>(size), 7, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, count, out);
    at_ += count;
    return static_cast<std::streamsize>(count);
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

struct TapCase {
  const char* name;
  std::string stream;
  std::optional<std::uint64_t> frames;
};

void PrintTo(const TapCase& c, std::ostream* out) { *out << c.name; }

class LameTagTapTest : public testing::TestWithParam<TapCase> {};

TEST_P(LameTagTapTest, FindsWhereTheAudioEnds) {
  const TapCase& c = GetParam();
  TrickleBuffer source(c.stream);
  LameTagTap tap(source);
  // The reader takes part of the stream; the tap reads the rest itself.
  std::string read(c.stream.size() / 2, '\0');
  read.resize(
      static_cast<std::size_t>(tap.sgetn(read.data(), static_cast<std::streamsize>(read.size()))));
  EXPECT_EQ(read, c.stream.substr(0, read.size()));
  EXPECT_EQ(tap.DecodedFrames(), c.frames);
}

const std::string kSong = Fixture("cbr_44k_stereo.mp3");

INSTANTIATE_TEST_SUITE_P(
    Streams, LameTagTapTest,
    testing::Values(TapCase{"Plain", kSong, 88200},
                    TapCase{"AfterAnId3v2Tag", Id3v2(3, 300) + kSong, 88200},
                    TapCase{"AfterTwoTagsOneWithAFooter", Id3v2(4, 20, true) + Id3v2(3, 0) + kSong,
                            88200},
                    // Padding zeros are no ID3v2 tag, and FFmpeg finds no tag after them.
                    TapCase{"AfterZeros", std::string(12, '\0') + kSong, std::nullopt},
                    TapCase{"AfterJunk", std::string(1000, 'j') + kSong, std::nullopt},
                    // Within a sixteenth of the size the tag gives: the tag holds.
                    TapCase{"WithTagsAfter", kSong + std::string(128, 'T'), 88200},
                    // More: another song joined after this one, which is kept.
                    TapCase{"WithASongAfter", kSong + kSong, std::nullopt},
                    TapCase{"WithoutLameTag", Fixture("layer2_44k_stereo.mp3"), std::nullopt},
                    TapCase{"EndingInTheTag", kSong.substr(0, 100), std::nullopt},
                    TapCase{"Empty", "", std::nullopt}),
    [](const testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

}  // namespace
