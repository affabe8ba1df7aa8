#include "convert/standard_input.h"

#include <unistd.h>

#include <istream>

#include "audio/wave_stream.h"
#include "mp3/convert_mp3_file.h"
#include "os/files/forward_input_buffer.h"
#include "os/message_boxes/message_boxes.h"
#include "progress/conversion_progress.h"
#include "texts/messages.h"

bool ConvertStandardInput(const std::u16string& outputPath) {
  const os::MessageSubject subject{std::u16string(kStandardInputName)};
  os::ForwardInputBuffer input(STDIN_FILENO);
  progress::Report(progress::Step::kReading, 0.0);
  const std::string_view head = input.Peek(12);
  if (input.ReadError() != 0) {
    os::ShowError(texts::kCannotOpenFile, nullptr,
                  {.step = "read", .reason = os::ErrnoText(input.ReadError())});
    return false;
  }
  if (head.empty()) {
    os::NoteFailure("read", "the input is empty");
    return false;
  }
  if (head.size() == 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WAVE") {
    std::istream stream(&input);
    return ConvertWaveStream(stream, outputPath);
  }
  return ConvertMp3Stream(input, outputPath);
}
