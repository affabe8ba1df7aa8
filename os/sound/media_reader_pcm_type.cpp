/*
 * Turns a PcmMediaType into the bytes of a little-endian WAVE format record, and derives its frame
 * size and byte rate from the channel count and the fixed 16-bit sample size. GetWaveFormat and
 * both getters go through the same private helpers, so the record and the getters always agree.
 * For example, 44100 Hz stereo gives 4-byte frames and 176400 bytes per second in an 18-byte
 * record. Six channels give 12-byte frames and the 40-byte extensible record.
 */
#include "os/sound/media_reader_pcm_type.h"

#include <array>

namespace os {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::uint16_t kBitsPerSample = 16;
// The extensible tail: 2 bytes of valid bits, 4 of channel mask and 16 of sub-format.
constexpr std::uint16_t kExtensibleExtraSize = 22;

// KSDATAFORMAT_SUBTYPE_PCM, 00000001-0000-0010-8000-00AA00389B71, as stored.
constexpr std::array<std::uint8_t, 16> kPcmSubFormat = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
    0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Low byte first, so 0x1234 is stored as 0x34 then 0x12.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Two 16-bit halves, low half first, which keeps all four bytes little-endian.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

PcmMediaType::PcmMediaType(std::uint32_t sampleRate, std::uint16_t channels,
                           std::uint32_t channelMask)
    : sampleRate_(sampleRate), channels_(channels), channelMask_(channelMask) {}

MediaStatus PcmMediaType::GetWaveFormat(std::vector<std::uint8_t>& record) const {
  const bool extensible = channels_ > 2;
  // Cleared first so that a reused vector holds this record and nothing after it.
  record.clear();
  Put16(record, extensible ? kFormatExtensible : kFormatPcm);
  Put16(record, channels_);
  Put32(record, sampleRate_);
  Put32(record, AverageBytesPerSecond());
  Put16(record, static_cast<std::uint16_t>(BlockAlignment()));
  Put16(record, kBitsPerSample);
  // The size of the extra bytes that follow; the plain record still carries this field, as 0.
  Put16(record, extensible ? kExtensibleExtraSize : 0);
  if (extensible) {
    Put16(record, kBitsPerSample);  // valid bits per sample
    Put32(record, channelMask_);
    record.insert(record.end(), kPcmSubFormat.begin(), kPcmSubFormat.end());
  }
  return kMediaOk;
}

MediaStatus PcmMediaType::GetBlockAlignment(std::uint32_t& bytes) const {
  bytes = BlockAlignment();
  return kMediaOk;
}

MediaStatus PcmMediaType::GetAverageBytesPerSecond(std::uint32_t& bytes) const {
  bytes = AverageBytesPerSecond();
  return kMediaOk;
}

std::uint32_t PcmMediaType::BlockAlignment() const {
  return std::uint32_t{channels_} * (kBitsPerSample / 8);
}

std::uint32_t PcmMediaType::AverageBytesPerSecond() const {
  return sampleRate_ * BlockAlignment();
}

}  // namespace os
