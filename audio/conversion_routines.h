// One whole conversion each, from the input to the finished output file:
// load the RIFF/WAVE data, convert it to 16-bit mono at the selected model's
// rate (g_modelName), and write the raw output cut at the limit of the output
// kind (g_outputKind).
//
// Paths are UTF-16.  Each routine returns true once the output file has been
// written; on failure it has already shown its own message box (except where
// noted) and returns false.  An excerpt that the options make impossible
// (a start past the end, a fade longer than the excerpt) and an input
// without a single sample of audio show none: the reason is noted
// (os::NoteFailure) for the summary, and the output is never opened.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "audio/pcm_data.h"
#include "os/message_boxes/message_boxes.h"

// Converts the WAV file at inputPath.  The boxes about the two paths belong to
// owner (null: no owner window).
[[nodiscard]] bool ConvertWavFile(os::OwnerWindow* owner,
                                  const std::u16string& inputPath,
                                  const std::u16string& outputPath);

// Converts the RIFF/WAVE image that `image` holds from its current position.
// The stream is only read and sought, never owned.  The samples of a
// std::ispanstream's image are not copied.  The image may end early on
// purpose: `audioLeftOut` bytes of its "data" chunk were left out after its
// end (they lie past what the conversion reads, SourceBytesForOutput), and
// `audioLeftBefore` bytes before its first audio byte (they lie before the
// excerpt, SourceBytesBeforeExcerpt).
[[nodiscard]] bool ConvertWaveImage(std::istream& image,
                                    const std::u16string& outputPath,
                                    std::uint64_t audioLeftOut = 0,
                                    std::uint64_t audioLeftBefore = 0);

// The most sample bytes of a source in `source`'s format that the
// conversion reads: those that the output limit of g_modelName and
// g_outputKind needs, with the converter's look-ahead.  The output is the
// same whether or not the source goes on after them.
[[nodiscard]] std::uint64_t SourceBytesForOutput(const os::WaveFormat& source);

// The sample bytes of a source in `source`'s format that lie before the
// excerpt's start (g_excerpt): the conversion never reads them.
[[nodiscard]] std::uint64_t SourceBytesBeforeExcerpt(const os::WaveFormat& source);

// Bounds for loading a source that hold only the bytes from
// SourceBytesBeforeExcerpt() up to SourceBytesForOutput().
[[nodiscard]] SampleBounds OutputSampleBounds(std::uint64_t leftOut = 0,
                                              std::uint64_t leftBefore = 0);

// The narrow form of a path, the form the file system opens files by: UTF-8,
// with the bytes that os::PathToUtf16 kept as lone surrogates put back.  Null
// when the text stands for no path (os::Utf16ToPath) or no memory could be
// had for the copy.
std::unique_ptr<char[]> WideToAnsi(const char16_t* text);
