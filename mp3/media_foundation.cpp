/*
 * Builds a RIFF/WAVE image in the object's memory file from a media reader. DecodeToWave sets the
 * reader up for PCM, then PutWaveHeader writes the header with both sizes 0. PutAudioData appends
 * samples up to an allowance, and PatchChunkSizes writes the real sizes last. PutWaveHeader must
 * run before the allowance is computed: it sets audioLeftOutBefore_ and, through the KeepAudio
 * callbacks, tells the memory file which bytes to store.
 */
#include "mp3/media_foundation.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using os::MediaFailed;
using os::MediaStatus;
using os::kMediaOk;

// The status of a write that found no memory (FFmpeg's AVERROR(ENOMEM)).
constexpr MediaStatus kOutOfMemory = -ENOMEM;

// Multiplied by bytes per second and divided by 1000: at 176400 bytes per second one hour is
// 635040000 bytes.
constexpr std::uint64_t kOneHourMilliseconds = 3600000;

// Low byte first, as RIFF needs: 0x12345678 gives 78 56 34 12.
std::array<std::uint8_t, 4> LittleEndian32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// False when the memory file cannot store the bytes; PutWaveHeader turns that into kOutOfMemory.
[[nodiscard]] bool Write32(CMemoryFile& file, std::uint32_t value) {
  const auto bytes = LittleEndian32(value);
  return file.Write(bytes.data(), bytes.size());
}

// Only the four tag characters are written, never the literal's closing NUL.
[[nodiscard]] bool WriteTag(CMemoryFile& file, const char (&tag)[5]) {
  return file.Write(tag, 4);
}

// The plain PCM format that a format record of 14, 16 or 18 bytes describes;
// nothing for any other record, which no load accepts.
std::optional<os::PcmFormat> PlainPcmFormat(const std::vector<std::uint8_t>& record) {
  // A 14-byte record has no bits-per-sample field, so that field comes out 0 below.
  if (record.size() != 18 && record.size() != 16 && record.size() != 14) return std::nullopt;
  const auto at16 = [&](std::size_t at) {
    // Two bytes read low byte first.
    return static_cast<std::uint16_t>(record[at] | (record[at + 1] << 8));
  };
  const auto at32 = [&](std::size_t at) {
    return std::uint32_t{at16(at)} | (std::uint32_t{at16(at + 2)} << 16);
  };
  if (at16(0) != 1) return std::nullopt;  // the format tag of integer PCM
  return os::PcmFormat{
      .channels = at16(2),
      .sampleRate = at32(4),
      .bitsPerSample = static_cast<std::uint16_t>(record.size() >= 16 ? at16(14) : 0),
      .blockAlign = at16(12)};
}

}  // namespace

// For 176400 bytes per second, alignment 4 and a 44-byte header this gives 635040000. At 1000000
// bytes per second the hour (3.6e9) passes the signed limit, so it gives 0xFFFFFFFF - 44, rounded
// down to 4294967248.
std::uint32_t AudioAllowance(std::uint32_t averageBytesPerSecond, std::uint32_t blockAlignment,
                             std::uint32_t headerSize) {
  constexpr std::uint32_t kAll = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t hour = std::uint64_t{averageBytesPerSecond} * kOneHourMilliseconds / 1000;
  std::uint32_t allowance =
      hour > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
          ? kAll
          : static_cast<std::uint32_t>(hour);
  // Keeps H + allowance within 32 bits, so the RIFF size cannot wrap.
  allowance = std::min(allowance, kAll - headerSize);
  // Zero alignment skips the rounding and the division by zero it would cause.
  if (blockAlignment != 0) allowance -= allowance % blockAlignment;
  return allowance;
}

MediaStatus CMediaFoundation::CreateSourceReader(os::MediaReaderFactory& readers,
                                                 const std::filesystem::path& inputPath) {
  return readers.Create(inputPath, reader_);
}

MediaStatus CMediaFoundation::CreateSourceReader(os::MediaReaderFactory& readers,
                                                 std::streambuf& input) {
  return readers.Create(input, reader_);
}

// Each step runs only after the previous one succeeded, and the first failing status is returned;
// `type` is used only once every step has passed.
MediaStatus CMediaFoundation::DecodeToWave(os::MediaReader& reader) {
  MediaStatus status = reader.DeselectAllStreams();
  if (!MediaFailed(status)) status = reader.SelectFirstAudioStream();
  if (!MediaFailed(status)) status = reader.SetCurrentTypeToPcm();
  std::unique_ptr<os::MediaType> type;
  if (!MediaFailed(status)) status = reader.GetCurrentMediaType(type);
  if (!MediaFailed(status)) status = reader.SelectFirstAudioStream();
  if (MediaFailed(status)) return status;

  std::uint32_t headerSize = 0;
  status = PutWaveHeader(*type, headerSize);
  if (MediaFailed(status)) return status;

  // A value that cannot be read counts as 0.
  std::uint32_t blockAlignment = 0;
  if (MediaFailed(type->GetBlockAlignment(blockAlignment))) blockAlignment = 0;
  std::uint32_t averageBytesPerSecond = 0;
  if (MediaFailed(type->GetAverageBytesPerSecond(averageBytesPerSecond))) {
    averageBytesPerSecond = 0;
  }
  // A late excerpt gets its hour from where it starts: the audio before it
  // is only counted.
  const std::uint32_t allowance = AudioAllowance(averageBytesPerSecond, blockAlignment, headerSize);
  // Adds without wrapping: 1000 left-out bytes and an allowance of 635040000 give 635041000.
  const std::uint64_t maxAudioBytes = audioLeftOutBefore_ > UINT64_MAX - allowance
                                          ? UINT64_MAX
                                          : audioLeftOutBefore_ + allowance;

  std::uint64_t audioBytes = 0;
  status = PutAudioData(reader, maxAudioBytes, audioBytes);
  if (MediaFailed(status)) return status;

  return PatchChunkSizes(headerSize, audioBytes);
}

MediaStatus CMediaFoundation::PutWaveHeader(const os::MediaType& type,
                                            std::uint32_t& headerSize) {
  // Reset first, so a failure leaves both at 0 and a second call keeps no earlier count.
  headerSize = 0;
  audioLeftOutBefore_ = 0;
  std::vector<std::uint8_t> record;
  const MediaStatus status = type.GetWaveFormat(record);
  if (MediaFailed(status)) return status;
  // A record that a 32-bit size cannot describe is not a format record.
  if (record.size() > std::numeric_limits<std::uint32_t>::max() - 28) return -EINVAL;
  const auto formatSize = static_cast<std::uint32_t>(record.size());

  // Seven 4-byte fields plus the record; `&&` stops at the first failed write.
  const bool written = WriteTag(memoryFile_, "RIFF") && Write32(memoryFile_, 0) &&
                       WriteTag(memoryFile_, "WAVE") && WriteTag(memoryFile_, "fmt ") &&
                       Write32(memoryFile_, formatSize) &&
                       memoryFile_.Write(record.data(), formatSize) &&
                       WriteTag(memoryFile_, "data") && Write32(memoryFile_, 0);
  if (!written) return kOutOfMemory;
  // A 16-byte record gives the usual 44-byte header.
  headerSize = formatSize + 28;
  if (keepAudio_) {
    // Audio that no load reads (its record is refused first) is not kept.
    const std::optional<os::PcmFormat> format = PlainPcmFormat(record);
    const std::uint64_t audio = format ? keepAudio_(*format) : 0;
    // The keep limit counts from the header's end, so the header is always stored whole; the sum
    // saturates instead of wrapping.
    const std::uint64_t position = memoryFile_.GetPosition();
    memoryFile_.KeepOnly(audio > UINT64_MAX - position ? UINT64_MAX : position + audio);
    // The left-out span starts right after the header; without a plain PCM format nothing is left
    // out and audioLeftOutBefore_ stays 0.
    if (leaveOutAudio_ && format) {
      audioLeftOutBefore_ = leaveOutAudio_(*format);
      memoryFile_.LeaveOut(position, audioLeftOutBefore_);
    }
  }
  return kMediaOk;
}

MediaStatus CMediaFoundation::PutAudioData(os::MediaReader& reader,
                                           std::uint64_t maxAudioBytes,
                                           std::uint64_t& audioBytes) {
  audioBytes = 0;
  for (;;) {
    std::uint32_t flags = 0;
    std::optional<std::span<const std::uint8_t>> sample;
    const MediaStatus status = reader.ReadSample(flags, sample);
    if (MediaFailed(status)) return status;

    // Stops reading with success, keeping the audio written so far.
    if (flags & os::kReadMediaTypeChanged) {
      reporter_.Trace("Type change - not supported by WAVE file format.");
      break;
    }
    if (flags & os::kReadEndOfStream) {
      reporter_.Trace("End of input file.");
      break;
    }
    // A read with neither flag and no sample is skipped, and reading goes on.
    if (!sample) {
      reporter_.Trace("No sample");
      continue;
    }

    // The last sample is cut so that D never passes the allowance: with 100 bytes left, a
    // 4608-byte sample gives 100 bytes.
    const std::uint32_t take = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(maxAudioBytes - audioBytes, sample->size()));
    if (!memoryFile_.Write(sample->data(), take)) return kOutOfMemory;
    audioBytes += take;
    // The allowance may end before the file does.
    reporter_.Progress(progress::Step::kDecoding,
                       std::max(reader.ReadFraction(),
                                maxAudioBytes != 0 ? static_cast<double>(audioBytes) / maxAudioBytes
                                                   : 0.0));
    // Ends at the allowance even when the input has more audio.
    if (audioBytes >= maxAudioBytes) break;
  }
  reporter_.Trace("Wrote " + std::to_string(audioBytes) + " bytes of audio data.");
  return kMediaOk;
}

MediaStatus CMediaFoundation::PatchChunkSizes(std::uint32_t headerSize,
                                              std::uint64_t audioBytes) {
  // Each size field is capped at 0xFFFFFFFF.
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
  // Both fields lie inside the header written before, so these writes only
  // overwrite bytes and cannot fail.
  memoryFile_.Seek(headerSize - 4);
  (void)Write32(memoryFile_, static_cast<std::uint32_t>(std::min(audioBytes, kLargest)));
  // The RIFF size field: for H = 44 and D = 1000, 1000 goes at offset 40 and 1036 at offset 4.
  memoryFile_.Seek(4);
  (void)Write32(memoryFile_, static_cast<std::uint32_t>(
                                 std::min(std::uint64_t{headerSize} + audioBytes - 8, kLargest)));
  return kMediaOk;
}
