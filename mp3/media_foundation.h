// Decodes a sound file into a complete RIFF/WAVE image in a memory file.
//
// The image: "RIFF", RIFF size (H + D - 8), "WAVE", "fmt ", F, the F-byte
// format record as the reader gave it, "data", D, then the D bytes of PCM as
// the reader delivered them; no pad byte.  H = F + 28 is the header size and
// D the audio bytes, all integers 32-bit little-endian.
//
// The decoding writes trace lines through its reporter, nothing else;
// results are reader statuses (negative: failure).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <streambuf>

#include "mp3/memory_file.h"
#include "os/sound/pcm_format.h"
#include "os/sound/media_reader.h"
#include "progress/conversion_progress.h"

// The most audio bytes taken from one input: one hour at `averageBytesPerSecond`
// (the largest signed 32-bit value and above count as 0xFFFFFFFF), no more
// than a 32-bit RIFF size can carry after `headerSize`, rounded down to whole
// blocks of `blockAlignment` bytes (0: no rounding).
[[nodiscard]] std::uint32_t AudioAllowance(std::uint32_t averageBytesPerSecond,
                                           std::uint32_t blockAlignment,
                                           std::uint32_t headerSize);

class CMediaFoundation {
 public:
  // Trace lines and the decoding's progress go to `reporter`, which must
  // outlive the object.
  explicit CMediaFoundation(const progress::Reporter& reporter) : reporter_(reporter) {}
  virtual ~CMediaFoundation() = default;
  CMediaFoundation(const CMediaFoundation&) = delete;
  CMediaFoundation& operator=(const CMediaFoundation&) = delete;

  // Opens the input file into the object's reader.
  [[nodiscard]] os::MediaStatus CreateSourceReader(os::MediaReaderFactory& readers,
                                                   const std::filesystem::path& inputPath);
  // Opens what `input` delivers, read forward only; it must outlive the object.
  [[nodiscard]] os::MediaStatus CreateSourceReader(os::MediaReaderFactory& readers,
                                                   std::streambuf& input);
  // The reader, null until CreateSourceReader() succeeded.
  os::MediaReader* SourceReader() const { return reader_.get(); }

  // Makes the image keep, of its audio, only the bytes that `keep` asks for
  // the PCM format decoded, less the first `leaveOut` bytes; the rest is
  // decoded and counted in D, not stored.  Unset: all of it.  The audio
  // allowance (AudioAllowance) counts from the end of the left-out bytes, so
  // a late excerpt is decoded as far as an early one.
  void KeepAudio(std::function<std::uint64_t(const os::PcmFormat&)> keep,
                 std::function<std::uint64_t(const os::PcmFormat&)> leaveOut = {}) {
    keepAudio_ = std::move(keep);
    leaveOutAudio_ = std::move(leaveOut);
  }

  CMemoryFile& MemoryFile() { return memoryFile_; }
  const CMemoryFile& MemoryFile() const { return memoryFile_; }

  // Configures `reader` for PCM and writes the whole image at the memory
  // file's position.  On failure the image is incomplete.
  [[nodiscard]] os::MediaStatus DecodeToWave(os::MediaReader& reader);

  // Writes the header with both sizes 0; headerSize := H (0 on failure).
  [[nodiscard]] os::MediaStatus PutWaveHeader(const os::MediaType& type,
                                                    std::uint32_t& headerSize);

  // Appends the PCM, at most `maxAudioBytes`; audioBytes := D.  D may pass
  // 32 bits only when audio is left out (KeepAudio).
  [[nodiscard]] os::MediaStatus PutAudioData(os::MediaReader& reader,
                                                   std::uint64_t maxAudioBytes,
                                                   std::uint64_t& audioBytes);

  // Writes D and H + D - 8 into the header, each at most 0xFFFFFFFF (the
  // left-out audio that makes D so large is never read through the size
  // field); the length stays H + D.
  os::MediaStatus PatchChunkSizes(std::uint32_t headerSize, std::uint64_t audioBytes);

 private:
  // Declared first so that the image is freed before the reader closes.
  std::unique_ptr<os::MediaReader> reader_;
  const progress::Reporter& reporter_;
  CMemoryFile memoryFile_;
  std::function<std::uint64_t(const os::PcmFormat&)> keepAudio_;
  std::function<std::uint64_t(const os::PcmFormat&)> leaveOutAudio_;
  // The audio bytes that PutWaveHeader left out at the start: the allowance
  // counts from their end.
  std::uint64_t audioLeftOutBefore_ = 0;
};
