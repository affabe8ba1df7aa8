#include "decoder/lame_tag.h"

#include <string_view>

namespace {

// The bytes of an MPEG audio frame header.
constexpr std::size_t kFrameHeaderBytes = 4;
// What the Xing or Info tag holds, by its flags.
constexpr std::uint32_t kXingFrames = 0x1;
constexpr std::uint32_t kXingBytes = 0x2;
constexpr std::uint32_t kXingTableOfContents = 0x4;
constexpr std::uint32_t kXingQuality = 0x8;
constexpr std::size_t kTableOfContentsBytes = 100;
constexpr std::size_t kQualityBytes = 4;
// In the LAME extension: the encoder's name (9 bytes), then the tag's
// revision, the low-pass filter, the replay gains, the flags and the bit
// rate (12 bytes), then the delay and the padding (12 bits each).
constexpr std::size_t kEncoderNameBytes = 9;
constexpr std::size_t kBeforeDelayBytes = 12;

// Reads big-endian numbers and texts from a span; what lies past its end
// reads as nothing, and says so.
class BigEndianReader {
 public:
  explicit BigEndianReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint32_t Read(std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | Byte();
    return value;
  }
  std::string_view Text(std::size_t size) {
    if (size > bytes_.size() || at_ > bytes_.size() - size) {
      ranOut_ = true;
      return {};
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes_.data() + at_), size);
    at_ += size;
    return text;
  }
  void Skip(std::size_t size) { at_ += size; }
  bool RanOut() const { return ranOut_ || at_ > bytes_.size(); }

 private:
  std::uint8_t Byte() {
    if (at_ >= bytes_.size()) {
      ranOut_ = true;
      return 0;
    }
    return bytes_[at_++];
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ranOut_ = false;
};

// An MPEG audio frame header as FFmpeg accepts it: the sync bits, and no
// reserved version, layer, bit rate or sample rate.
bool IsFrameHeader(std::uint32_t header) {
  return (header & 0xffe00000u) == 0xffe00000u && (header & (3u << 19)) != (1u << 19) &&
         (header & (3u << 17)) != 0 && (header & (0xfu << 12)) != (0xfu << 12) &&
         (header & (3u << 10)) != (3u << 10);
}

}  // namespace

std::optional<LameTag> ReadLameTag(std::span<const std::uint8_t> frame) {
  BigEndianReader reader(frame);
  const std::uint32_t header = reader.Read(kFrameHeaderBytes);
  if (reader.RanOut() || !IsFrameHeader(header)) return std::nullopt;
  const bool layer3 = ((header >> 17) & 3) == 1;
  if (!layer3) return std::nullopt;
  const bool mpeg1 = ((header >> 19) & 3) == 3;
  const bool mono = ((header >> 6) & 3) == 3;
  // The tag follows the side information, whose size depends on both.
  reader.Skip(mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
  const std::string_view name = reader.Text(4);
  if (name != "Xing" && name != "Info") return std::nullopt;

  LameTag tag;
  tag.samplesPerFrame = mpeg1 ? 1152 : 576;
  const std::uint32_t flags = reader.Read(4);
  if (flags & kXingFrames) tag.frames = reader.Read(4);
  if (flags & kXingBytes) tag.streamBytes = reader.Read(4);
  if (flags & kXingTableOfContents) reader.Skip(kTableOfContentsBytes);
  if (flags & kXingQuality) reader.Skip(kQualityBytes);
  const std::string_view encoder = reader.Text(kEncoderNameBytes).substr(0, 4);
  reader.Skip(kBeforeDelayBytes);
  const std::uint32_t delays = reader.Read(3);
  if (reader.RanOut()) return std::nullopt;
  if (encoder != "LAME" && encoder != "Lavf" && encoder != "Lavc") return std::nullopt;
  tag.encoderDelay = delays >> 12;
  tag.encoderPadding = delays & 0xfff;
  return tag;
}

std::optional<std::uint64_t> DecodedFramesByTag(const LameTag& tag,
                                                std::uint64_t bytesAfterHeader) {
  if (tag.frames == 0) return std::nullopt;
  if (tag.streamBytes != 0 && bytesAfterHeader > tag.streamBytes &&
      bytesAfterHeader - tag.streamBytes > tag.streamBytes / 16) {
    return std::nullopt;
  }
  // FFmpeg skips the delay and the decoder's lag of 529 samples at the
  // start, and ends the audio as far before the counted frames' end as the
  // padding less that lag: the lag cancels out.
  const std::uint64_t counted = std::uint64_t{tag.frames} * tag.samplesPerFrame;
  const std::uint64_t added = std::uint64_t{tag.encoderDelay} + tag.encoderPadding;
  if (counted < added) return std::nullopt;
  return counted - added;
}

std::optional<std::uint64_t> Id3v2TagBytes(std::span<const std::uint8_t> head) {
  if (head.size() < kId3v2HeaderBytes || head[0] != 'I' || head[1] != 'D' || head[2] != '3' ||
      head[3] == 0xff || head[4] == 0xff) {
    return std::nullopt;
  }
  std::uint64_t body = 0;
  for (std::size_t i = 6; i < 10; ++i) {
    if (head[i] & 0x80) return std::nullopt;
    body = (body << 7) | head[i];
  }
  const bool footer = head[3] == 4 && (head[5] & 0x10) != 0;
  return kId3v2HeaderBytes + body + (footer ? kId3v2HeaderBytes : 0);
}
