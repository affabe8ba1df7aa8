/*
 * Reads standard input for a conversion, choosing its route from its first twelve bytes. The head
 * is peeked, not consumed, so whichever reader is chosen still meets the stream from its first
 * byte. RIFF/WAVE goes to the wave-stream reader through an istream over the same buffer;
 * MP4-family and WavPack heads are copied whole into a temporary file and decoded from there;
 * anything else is decoded straight from the stream.
 */
#include "reading/standard_input.h"

#include <unistd.h>

#include <filesystem>
#include <istream>
#include <string>
#include <string_view>

#include "audio/wave_stream.h"
#include "os/files/forward_input_buffer.h"
#include "os/files/temporary_copy.h"
#include "reading/decoder_route.h"
#include "texts/messages.h"

namespace {

// MP4 and its kin (M4A, QuickTime: by their first box) keep their index,
// WavPack its tags, where a reader of a stream meets them too late: the
// index after the audio, the tags after the last block.
bool IsReadFromACopy(std::string_view head) {
  if (head.starts_with("wvpk")) return true;
  // An MP4 box starts with a four-byte size and then its four-letter type, so the type needs eight
  // bytes.
  if (head.size() < 8) return false;
  const std::string_view box = head.substr(4, 4);
  return box == "ftyp" || box == "moov" || box == "mdat" || box == "wide" || box == "free" ||
         box == "skip";
}

}  // namespace

std::expected<PcmData, ConversionFailure> ReadStandardInput(const ConversionTarget& target,
                                                            const SoundLibraries& libraries,
                                                            const progress::Reporter& reporter) {
  const std::u16string subject(kStandardInputName);
  os::ForwardInputBuffer input(STDIN_FILENO);
  reporter.Progress(progress::Step::kReading, 0.0);
  const std::string_view head = input.Peek(12);
  // A failed read is checked first, so that it is not reported as an empty input.
  if (input.ReadError() != 0) {
    return std::unexpected(FailureBox(texts::kCannotOpenFile,
                                      os::SystemFailure(subject, "read", input.ReadError())));
  }
  if (head.empty()) {
    return std::unexpected(
        FailureWithoutBox({.subject = subject, .step = "read", .reason = "the input is empty"}));
  }
  if (head.size() == 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WAVE") {
    std::istream stream(&input);
    return ReadWaveStream(stream, target, libraries.resamplers, subject);
  }
  if (IsReadFromACopy(head)) {
    const std::filesystem::path folder = os::TemporaryFolder();
    os::TemporaryCopy copy;
    const int error = copy.CopyFrom(input, folder);
    if (error != 0) {
      // Blames the read when the input failed during the copy, else the temporary folder.
      const std::string step =
          input.ReadError() != 0 ? "read" : "copy into '" + folder.native() + "'";
      return std::unexpected(
          FailureWithoutBox({.subject = subject, .step = step, .reason = os::ErrnoText(error)}));
    }
    return DecodeSongStreamCopy(copy.Path(), target, libraries.mediaReaders, libraries.resamplers,
                               reporter, subject);
  }
  return DecodeSongStream(input, target, libraries.mediaReaders, libraries.resamplers,
                         reporter, subject);
}
