// The real FFmpeg media reader and CMemoryFile through
// CMediaFoundation::DecodeToWave on arbitrary file contents.
//
// The reader opens files by path, so each input is written to a file in a
// private folder first.  How FFmpeg copes with a damaged file is FFmpeg's
// business; this target checks the glue: no crash, no leak, no hang, and an
// image that is always laid out as the decoder promises.  The reader is
// wrapped so that one input never yields more than kMostDecodedBytes of PCM
// (a few bytes of some formats decode into an hour of sound, which would only
// measure FFmpeg's speed); the cut shows as a failed read, a path the decoder
// has to handle anyway.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <spanstream>

#include "audio/pcm_data.h"
#include "fuzz/fuzz_support.h"
#include "mp3/media_foundation.h"
#include "os/sound/media_reader_ffmpeg.h"
#include "os/text/text_encoding.h"
#include "support/scripted_message_boxes.h"
#include "support/wave_image.h"

namespace {

constexpr std::uint64_t kMostDecodedBytes = 32u << 20;

// Passes every call to the real reader and fails the reads once the reader
// has delivered more than kMostDecodedBytes.
class BoundedReader final : public os::MediaReader {
 public:
  explicit BoundedReader(std::unique_ptr<os::MediaReader> reader)
      : reader_(std::move(reader)) {}

  os::MediaStatus DeselectAllStreams() override { return reader_->DeselectAllStreams(); }
  os::MediaStatus SelectFirstAudioStream() override {
    return reader_->SelectFirstAudioStream();
  }
  os::MediaStatus SetCurrentTypeToPcm() override { return reader_->SetCurrentTypeToPcm(); }
  os::MediaStatus GetCurrentMediaType(
      std::unique_ptr<os::MediaType>& type) override {
    return reader_->GetCurrentMediaType(type);
  }
  os::MediaStatus ReadSample(
      std::uint32_t& flags, std::optional<std::span<const std::uint8_t>>& sample) override {
    if (delivered_ > kMostDecodedBytes) return -E2BIG;
    const os::MediaStatus status = reader_->ReadSample(flags, sample);
    if (!os::MediaFailed(status) && sample) delivered_ += sample->size();
    return status;
  }

 private:
  std::unique_ptr<os::MediaReader> reader_;
  std::uint64_t delivered_ = 0;
};

void CheckImage(const CMemoryFile& file) {
  const std::span<const std::uint8_t> bytes(file.GetBuffer(),
                                            static_cast<std::size_t>(file.GetLength()));
  const WaveImage image = ParseWaveImage(bytes);
  FUZZ_CHECK(image.valid, "the image is not laid out as RIFF, fmt, data");
  FUZZ_CHECK(image.riffSize == bytes.size() - 8, "the RIFF size is wrong");
  FUZZ_CHECK(file.GetPosition() == 8, "the header patch left the position elsewhere");
  FUZZ_CHECK(image.FormatTag() == 1 || image.FormatTag() == 0xFFFE, "not a PCM format record");
  FUZZ_CHECK(image.BitsPerSample() == 16, "the PCM is not 16-bit");
  const std::uint32_t blockAlign = image.Channels() * 2u;
  FUZZ_CHECK(blockAlign != 0 && image.dataSize % blockAlign == 0,
             "the audio does not end at a whole frame");

  // The converter's loader takes the plain record (the extensible one it
  // refuses by design); either way it must not trip over the image.
  ScriptedMessageBoxes boxes;
  std::ispanstream stream(std::span<const char>(reinterpret_cast<const char*>(bytes.data()),
                                                bytes.size()));
  PcmData source;
  const bool loaded = source.Load(stream);
  if (image.FormatTag() == 1) {
    FUZZ_CHECK(loaded, "the loader refuses a plain PCM image");
    FUZZ_CHECK(source.Samples().size() == image.dataSize, "the loader lost audio bytes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFolder folder;
  const std::filesystem::path input = folder.path() / "input.mp3";
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(file.good(), "the input file cannot be written");
  }

  std::unique_ptr<os::MediaReader> reader;
  if (os::MediaFailed(
          os::OpenFfmpegMediaReader(os::Utf8ToUtf16(input.string()), reader))) {
    return 0;
  }
  FUZZ_CHECK(reader != nullptr, "an open succeeded without a reader");
  BoundedReader bounded(std::move(reader));
  CMediaFoundation decoder;
  CMemoryFile& image = decoder.MemoryFile();
  image.OpenForWrite();
  const os::MediaStatus status = decoder.DecodeToWave(bounded);
  if (!os::MediaFailed(status)) CheckImage(image);
  return 0;
}
