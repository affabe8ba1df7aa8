/*
 * Reads standard input once, forward, and picks its route from the first 12 bytes. RIFF/WAVE data
 * is read as a WAV stream and anything else is decoded on the MP3 route. A read error or an empty
 * input fails before either route starts.
 */
#include "convert/standard_input.h"

#include <unistd.h>

#include <istream>
#include <string>

#include "audio/wave_stream.h"
#include "mp3/mp3_file.h"
#include "os/files/forward_input_buffer.h"
#include "texts/messages.h"

std::expected<PcmData, ConversionFailure> ReadStandardInput(const ConversionTarget& target,
                                                            const SoundLibraries& libraries,
                                                            const progress::Reporter& reporter) {
  const std::u16string subject(kStandardInputName);
  os::ForwardInputBuffer input(STDIN_FILENO);
  reporter.Progress(progress::Step::kReading, 0.0);
  const std::string_view head = input.Peek(12);
  if (input.ReadError() != 0) {
    return std::unexpected(FailureBox(texts::kCannotOpenFile,
                                      os::SystemFailure(subject, "read", input.ReadError())));
  }
  // An empty input fails without a box, giving only its reason.
  if (head.empty()) {
    return std::unexpected(
        FailureWithoutBox({.subject = subject, .step = "read", .reason = "the input is empty"}));
  }
  // Only bytes 0 to 3 and 8 to 11 are checked; bytes 4 to 7 hold the RIFF size. A head shorter
  // than 12 bytes goes to the MP3 route.
  if (head.size() == 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WAVE") {
    std::istream stream(&input);
    return ReadWaveStream(stream, target, libraries.resamplers, subject);
  }
  return DecodeMp3Stream(input, target, libraries.mediaReaders, libraries.resamplers,
                         reporter, subject);
}
