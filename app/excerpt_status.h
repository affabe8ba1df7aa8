// What the excerpt window says when ▶ cannot play: the cause in the user's
// words on its status line (the file is gone, it holds no audio, it is no
// sound file that the program reads, the sound server is missing), the
// same on ▶'s tooltip where it keeps ▶ disabled, and the why behind it
// (the file, the step, the library's or the system's own reason) for the
// status line's tooltip and the box.
#pragma once

#include <QString>
#include <filesystem>

#include "convert/result.h"
#include "os/message_boxes/message_detail.h"

struct ExcerptStatus {
  QString cause;        // for the status line
  QString playTooltip;  // for ▶, when the cause keeps it disabled; else empty
  os::MessageDetail why;
};

// Why `input` could not be read: `result` is the failure of its decoding
// (`whole`) or of the render of an excerpt.  The file itself says which
// cause it is: one that cannot be opened (gone, not allowed) is that,
// whatever the reading found.
[[nodiscard]] ExcerptStatus InputFailureStatus(const std::filesystem::path& input,
                                               const ConversionResult& result, bool whole);

// The system offers no audio output.
[[nodiscard]] ExcerptStatus NoOutputStatus();

// `input` decoded to no audio at all.
[[nodiscard]] ExcerptStatus NoAudioStatus(const std::filesystem::path& input);

// The output refused to play, or gave up playing: `noSoundServer` when there
// is no sound server to play on, or it went away.
[[nodiscard]] ExcerptStatus PlaybackStatus(const os::MessageDetail& why, bool noSoundServer);

// The first why that `result` carries, on its boxes or its summary.
[[nodiscard]] os::MessageDetail WhyOf(const ConversionResult& result);
