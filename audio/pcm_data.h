// One sound in memory: its PCM format and its sample bytes, or the part of
// them that a conversion reads; loaded from RIFF/WAVE data, and written as
// the device's raw output file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/failure.h"
#include "os/files/output_file.h"
#include "os/sound/pcm_format.h"
#include "progress/reporter.h"

struct PcmData {
  os::PcmFormat format;
  // The sample bytes of the sound from byte `heldFrom` on: all of them, or
  // the part that a conversion reads.
  std::vector<std::uint8_t> samples;
  std::size_t heldFrom = 0;
  // The length of the whole sound in bytes.
  std::size_t fullSampleBytes = 0;
  // Where a "data" chunk declares more than its stream holds: the sound is
  // silence from this byte (a whole frame) on, and none of that is held.
  std::optional<std::size_t> silentFrom;
};

// How much of a "data" chunk a load holds in memory.  A conversion that
// writes only the start of a sound reads only what that start needs.
struct SampleBounds {
  // The most sample bytes to hold for a sound of the given format; unset:
  // all of them.  The rest of the chunk still counts in the sound's length.
  std::function<std::uint64_t(const os::PcmFormat&)> keep;
  // Sample bytes at the sound's start not to hold (a conversion that begins
  // later never reads them): seeked past, counted in the sound's length.
  // Unset: none.
  std::function<std::uint64_t(const os::PcmFormat&)> skip;
  // Bytes of the "data" chunk that lie past the end of the stream because
  // its maker left them out: counted in the sound's length, never read.
  std::uint64_t leftOut = 0;
  // Bytes of the sound's start that the stream's "data" chunk already lacks
  // (its maker kept only a later part): counted, never read.
  std::uint64_t leftBefore = 0;
};

// Reads RIFF/WAVE data from the stream's current position: the "fmt " chunk
// (a 14-, 16- or 18-byte body with format tag 1; the 14-byte one has no bits
// per sample, which read as 0) and the "data" chunk, in either order.  The
// stream must be seekable.
//
// The sound is as long as its "data" chunk declares (or as the bytes that
// `bounds` count, when they are more), once any of its bytes exist.  Where
// the stream ends before the declared end, the rest is silence (silentFrom),
// unless the chunk's maker left bytes out after the stream's end.  Silence
// is never held, so a few bytes that declare gigabytes cost no memory.
// A chunk whose writer did not know its length (data_length.h) runs to the
// end of the stream instead, with no silence after it.
//
// A refusal shows "取り扱えないファイル形式です" (twice when there is no
// "fmt " chunk: the walk says so, then the loader), its details about
// `subject`, the input.
[[nodiscard]] std::expected<PcmData, ConversionFailure> LoadPcmData(
    std::istream& stream, const SampleBounds& bounds, const std::u16string& subject);

// Writes `samples` as the raw output file at `destination` (a path of the
// file system's bytes), by what the path names (os::OutputFile): a file is replaced only
// once all of it has been written and read back the same from its disk, so
// on failure an existing file stays as it was; a FIFO or device is written
// in place; "-" is standard output.  Fails with "保存ファイルが開けません",
// "保存ファイルに書き込めません", or "保存したファイルを確認できません" when
// the disk does not give back what was written.  Each temporary file of an
// ended save that it removes from the folder is a note on `reporter`.
[[nodiscard]] std::expected<void, ConversionFailure> SaveRawOutput(
    std::span<const std::uint8_t> samples, const os::OutputDestination& destination,
    const progress::Reporter& reporter);
