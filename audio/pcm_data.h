// One sound in memory: a PCM format record and its sample bytes.
//
// A source sound is loaded from RIFF/WAVE data; a destination sound is filled
// by PcmConverter and saved as the device's raw output file: the sample bytes
// alone, cut at the limit that the model allows for the output kind
// (g_outputKind).  Every failure shows its own message box (caption "ERROR",
// no owner window) before the operation returns false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <optional>
#include <span>
#include <spanstream>
#include <string>
#include <vector>

#include "os/sound/format_converter.h"

// How much of a "data" chunk a load holds in memory.  A conversion that
// writes only the start of a sound reads only what that start needs.
struct SampleBounds {
  // The most sample bytes to hold for a sound of the given format; unset:
  // all of them.  The rest of the chunk still counts in the sound's length.
  std::function<std::uint64_t(const os::WaveFormat&)> keep;
  // Sample bytes at the sound's start not to hold (a conversion that begins
  // later never reads them): seeked past, counted in the sound's length.
  // Unset: none.
  std::function<std::uint64_t(const os::WaveFormat&)> skip;
  // Bytes of the "data" chunk that lie past the end of the stream because
  // its maker left them out: counted in the sound's length, never read.
  std::uint64_t leftOut = 0;
  // Bytes of the sound's start that the stream's "data" chunk already lacks
  // (its maker kept only a later part): counted, never read.
  std::uint64_t leftBefore = 0;
};

class PcmData {
 public:
  PcmData();
  virtual ~PcmData();
  PcmData(const PcmData&) = delete;
  PcmData& operator=(const PcmData&) = delete;

  // Reads RIFF/WAVE data from the stream's current position: the "fmt "
  // chunk (a 14-, 16- or 18-byte body with format tag 1) and the "data"
  // chunk, in either order.  The stream must be seekable.
  [[nodiscard]] bool Load(std::istream& stream, const SampleBounds& bounds = {});

  // Loads as Load does, from data that already lies in memory, and leaves the
  // samples there: the PcmData refers to the bytes of `stream` instead of
  // copying them, so they must outlive it.
  [[nodiscard]] bool LoadInPlace(std::ispanstream& stream, const SampleBounds& bounds = {});

  // Writes the raw output file at `path` (UTF-8), by what the path names
  // (os::OutputFile): a file is replaced only once all of it has been
  // written, so on failure an existing file stays as it was; a FIFO or
  // device is written in place; "-" is standard output.
  [[nodiscard]] bool Save(const char* path);

  // Writes the raw output into `stream`: the first min(sample bytes, limit)
  // sample bytes, the limit taken from the profile of ModelName().
  [[nodiscard]] bool WriteRaw(std::ostream& stream);

  const os::WaveFormat& Format() const { return format_; }
  void SetFormat(const os::WaveFormat& format) { format_ = format; }
  std::span<const std::uint8_t> Samples() const {
    return inPlace_ ? *inPlace_ : std::span<const std::uint8_t>(samples_);
  }
  // The length of the whole sound in bytes; Samples() may hold only a part.
  std::size_t FullSampleBytes() const { return fullSampleBytes_; }
  // Where in the whole sound the first byte of Samples() lies.
  std::size_t HeldFrom() const { return heldFrom_; }
  bool IsLoaded() const { return loaded_; }
  // The model whose limits WriteRaw applies.
  const std::u16string& ModelName() const { return modelName_; }
  void SetModelName(const std::u16string& modelName) { modelName_ = modelName; }

 private:
  // The converter fills a destination's format, samples and loaded flag.
  friend class PcmConverter;

  // Loads unless already loaded; `inPlace` keeps the samples where the span
  // stream holds them.
  [[nodiscard]] bool LoadOnce(std::istream& stream, std::ispanstream* inPlace,
                              const SampleBounds& bounds);
  [[nodiscard]] bool LoadRiffWave(std::istream& stream, std::ispanstream* inPlace,
                                  const SampleBounds& bounds);
  // The raw output: the first min(sample bytes, limit) sample bytes.
  std::span<const std::uint8_t> RawBytes() const;

  os::WaveFormat format_{};
  std::vector<std::uint8_t> samples_;
  // The samples when they stay in the loaded data (LoadInPlace); else unset.
  std::optional<std::span<const std::uint8_t>> inPlace_;
  std::size_t fullSampleBytes_ = 0;
  std::size_t heldFrom_ = 0;
  bool loaded_ = false;
  std::u16string modelName_;
};
