// The MP3 route's reading, the decoder route: decodes the input (any file
// the media reader can decode, whatever its name) and holds the part of its
// audio that the conversion reads, or hands all of it to a listener.
//
// The decoding itself shows no box: it writes trace lines through the
// reporter (texts/trace_lines.h) and fails with the reason for the summary,
// about `subject`.  Audio of more than two channels is refused as a WAV file of
// them is, with "取り扱えないファイル形式です".
#pragma once

#include <expected>
#include <filesystem>
#include <streambuf>
#include <string>

#include "audio/excerpt_rendering.h"
#include "audio/failure.h"
#include "audio/pcm_data.h"
#include "os/sound/media_reader.h"
#include "os/sound/resampler.h"
#include "progress/reporter.h"
#include "reading/song_reading.h"

// How far a file is decoded: to the end of its stream (at most the hour
// after the excerpt's start), which the trace line counts, as the route has
// always decoded an MP3 file; or only as far as the output needs, as it
// decodes the other sound files that people keep.  The output is the same.
enum class DecodingExtent { kWholeStream, kWhatTheOutputNeeds };

// The audio of the file at `input` that a conversion for `target` reads.
// The trace line names the input by its path, as the user gave it.
[[nodiscard]] std::expected<PcmData, ConversionFailure> DecodeSongFile(
    const std::filesystem::path& input, const ConversionTarget& target,
    os::MediaReaderFactory& readers, os::ResamplerFactory& resamplers,
    const progress::Reporter& reporter, const std::u16string& subject,
    DecodingExtent extent = DecodingExtent::kWholeStream);

// The same for what `input` delivers, read forward only (standard input):
// its trace lines name it "-", as the command line does.
[[nodiscard]] std::expected<PcmData, ConversionFailure> DecodeSongStream(
    std::streambuf& input, const ConversionTarget& target, os::MediaReaderFactory& readers,
    os::ResamplerFactory& resamplers, const progress::Reporter& reporter,
    const std::u16string& subject);

// The same for a copy of what standard input delivered, in the file at
// `copy`, for formats that a reader must go back and forth in: its trace
// lines name it "-" too.
[[nodiscard]] std::expected<PcmData, ConversionFailure> DecodeSongStreamCopy(
    const std::filesystem::path& copy, const ConversionTarget& target,
    os::MediaReaderFactory& readers, os::ResamplerFactory& resamplers,
    const progress::Reporter& reporter, const std::u16string& subject);

// The whole song in the file at `input`, decoded to its end (or to a change
// of its layout) in pieces within `reading.pieces`, every frame handed to
// `reading.listener`, nothing held.  Its opening and its decoding fail as
// DecodeSongFile() fails; audio that the conversion refuses (more than two
// channels, a format it cannot convert) is refused before it is decoded.
[[nodiscard]] std::expected<WholeSong, ConversionFailure> DecodeWholeFile(
    const std::filesystem::path& input, const WholeSongReading& reading,
    os::MediaReaderFactory& readers, os::ResamplerFactory& resamplers,
    const std::u16string& subject);
