/*
 * Reads a WAV file whole, a window at a time, reusing the conversion's loader for each window so
 * that the same chunks are accepted or refused. The header alone is loaded first for the format
 * and the length, and the resampler is asked whether it takes that format. Only then does the
 * listener get Start with one piece, a Take per window and Finish with the total; a failure or a
 * stop returns without Finish.
 */
#include "reading/wave_route.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <utility>

#include "audio/pcm_data.h"
#include "audio/sample_conversion.h"
#include "audio/wave_file.h"

namespace {

// Bytes of a WAV file loaded at a time.
constexpr std::uint64_t kWaveWindowBytes = 4 << 20;

}  // namespace

std::expected<WholeSong, ConversionFailure> ReadWholeWaveFile(const std::filesystem::path& path,
                                                              const WholeSongReading& reading,
                                                              os::ResamplerFactory& resamplers,
                                                              const std::u16string& subject) {
  std::ifstream file;
  if (std::expected<void, ConversionFailure> opened = OpenWaveFile(path, file, subject); !opened) {
    return std::unexpected(std::move(opened.error()));
  }
  const auto load = [&](std::uint64_t from, std::uint64_t to) {
    // Clearing the flags left by the last load lets the rewind work; each window is loaded afresh
    // from the file's start, with `from` as what to skip.
    file.clear();
    file.seekg(0);
    return LoadPcmData(file,
                       {.keep = [to](const os::PcmFormat&) { return to; },
                        .skip = [from](const os::PcmFormat&) { return from; }},
                       subject);
  };
  // The chunks alone first: the format and the sound's length.
  std::expected<PcmData, ConversionFailure> header = load(0, 0);
  if (!header) return std::unexpected(std::move(header.error()));
  const os::PcmFormat format = header->format;
  if (std::expected<std::unique_ptr<os::Resampler>, ConversionFailure> convertible =
          StartConversion(format, reading.outputRate, resamplers, subject);
      !convertible) {
    return std::unexpected(std::move(convertible.error()));
  }

  const std::uint64_t frameBytes = format.blockAlign;
  // Whole frames only: 1003 bytes with a four-byte frame give 1000, and the last three bytes are
  // never handed on.
  const std::uint64_t total = header->fullSampleBytes / frameBytes * frameBytes;
  const std::uint64_t window =
      std::max<std::uint64_t>(1, kWaveWindowBytes / frameBytes) * frameBytes;
  FrameListener& listener = reading.listener;
  listener.Start(format, 1);
  reading.reporter.Progress(progress::Step::kReading, 0.0);
  for (std::uint64_t done = 0; done < total;) {
    if (reading.stop && reading.stop()) {
      return std::unexpected(FailureWithoutBox(os::SystemFailure(subject, "read", ECANCELED)));
    }
    const std::uint64_t to = std::min(total, done + window);
    const std::expected<PcmData, ConversionFailure> part = load(done, to);
    if (!part) return std::unexpected(part.error());
    // What the file holds of the window; where it ends before its "data"
    // chunk does, the rest of the chunk is silence.
    const std::uint64_t heldEnd =
        std::clamp<std::uint64_t>(part->heldFrom + part->samples.size(), done, to);
    const std::uint64_t heldFrames = part->heldFrom <= done ? (heldEnd - done) / frameBytes : 0;
    // When the file's bytes run out within this window, the window stretches to the song's end.
    // For example, with a total of 10,000,000, a window up to 4,194,304 and bytes ending at
    // 1,000,000, one Take hands on 250,000 frames and 2,250,000 silent ones at four bytes a frame,
    // and the loop ends.
    const bool fileEnds = part->silentFrom && *part->silentFrom <= to;
    const std::uint64_t end = fileEnds ? total : to;
    const std::span<const std::uint8_t> held(
        part->samples.data() + (done - std::min<std::uint64_t>(done, part->heldFrom)),
        heldFrames * frameBytes);
    listener.Take({.piece = 0,
                   .at = done,
                   .bytes = held,
                   .silentFrames = (end - done) / frameBytes - heldFrames,
                   .fractionRead = static_cast<double>(end) / total});
    done = end;
    reading.reporter.Progress(progress::Step::kReading, static_cast<double>(done) / total);
  }
  listener.Finish(total);
  return WholeSong{.format = format, .bytes = total};
}
