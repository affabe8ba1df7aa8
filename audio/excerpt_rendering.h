// The conversion of a loaded sound into the device's output file: convert it
// to 16-bit mono at the model's rate, shape the excerpt that the options
// choose, and write the raw output, cut at the limit of the sound's kind.
//
// Everything a conversion uses is in its parameters: the target, the
// resampler library, where its progress and notes go, and the name of the
// input (`subject`) that its messages are about.  A failure comes back as
// data (failure.h); nothing here shows a box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "audio/excerpt.h"
#include "audio/failure.h"
#include "audio/loudness.h"
#include "audio/pcm_data.h"
#include "os/sound/pcm_format.h"
#include "os/sound/resampler.h"
#include "progress/reporter.h"

// What a conversion makes: 16-bit mono at `sampleRate`, at most `byteLimit`
// bytes of it, of the excerpt that `excerpt` chooses.
struct ConversionTarget {
  std::uint32_t sampleRate = 0;
  std::size_t byteLimit = 0;
  ExcerptOptions excerpt;
};

// The excerpt as the output file gets it.
struct RenderedExcerpt {
  std::vector<std::uint8_t> samples;  // 16-bit little-endian mono at the target's rate
  // What bringing it to a loudness did; unset when the excerpt asks for none.
  std::optional<LoudnessOutcome> loudness;
};

// Converts the excerpt that `target` chooses from `source` into memory,
// resampled, faded, brought to its loudness and rounded: the very samples
// that ConvertAndSave() writes, so that a preview plays what the file will
// hold.  An excerpt that the options make impossible (a start past the end,
// a fade longer than the excerpt) and a source without a single sample of
// audio show no box: the failure gives the reason for the summary.
[[nodiscard]] std::expected<RenderedExcerpt, ConversionFailure> RenderExcerpt(
    const PcmData& source, const ConversionTarget& target, os::ResamplerFactory& resamplers,
    const std::u16string& subject);

// Converts `source` as `target` asks and writes the result at `output` (a
// path of the file system's bytes; "-" is its standard output).  Reports the steps
// "converting" and "writing", the loudness note and the leftovers of ended
// saves that the save removed on `reporter`.  The
// excerpt is RenderExcerpt()'s; when that fails the output is never opened.
[[nodiscard]] std::expected<void, ConversionFailure> ConvertAndSave(
    const PcmData& source, const ConversionTarget& target, const os::OutputDestination& output,
    os::ResamplerFactory& resamplers, const progress::Reporter& reporter,
    const std::u16string& subject);

// The most sample bytes of a source in `source`'s format that the
// conversion reads for `target`: those that the output limit needs, with the
// resampler's look-ahead.  The output is the same whether or not the source
// goes on after them.
[[nodiscard]] std::uint64_t SourceBytesForOutput(const os::PcmFormat& source,
                                                 const ConversionTarget& target,
                                                 os::ResamplerFactory& resamplers);

// The sample bytes of a source in `source`'s format that lie before the
// excerpt's start: the conversion never reads them.
[[nodiscard]] std::uint64_t SourceBytesBeforeExcerpt(const os::PcmFormat& source,
                                                     const ConversionTarget& target);

// Bounds for loading a source that hold only the bytes from
// SourceBytesBeforeExcerpt() up to SourceBytesForOutput().
[[nodiscard]] SampleBounds OutputSampleBounds(const ConversionTarget& target,
                                              os::ResamplerFactory& resamplers,
                                              std::uint64_t leftOut = 0,
                                              std::uint64_t leftBefore = 0);
