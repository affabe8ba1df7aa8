/*
 * Builds what the excerpt window shows when ▶ cannot play or the input cannot be read.
 * InputFailureStatus() first tries to open the input now, because an open that fails decides the
 * cause whatever the decoding or the render reported. Only a file that opens is blamed on its
 * content (a whole decoding) or on the excerpt's range (a render). The other builders pair a fixed
 * cause with a fixed why, or with one that names the input.
 */
#include "app/excerpt_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "os/text/text_encoding.h"

namespace {

// The errno of opening `path` for reading; nothing when it opens.  It is
// not waited for: a FIFO put in the file's place does not block the window.
std::optional<int> OpenError(const std::filesystem::path& path) {
  // O_CLOEXEC keeps this brief descriptor from passing into a child started meanwhile, and
  // O_NOCTTY keeps a terminal device from becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // errno is returned before close() gets a chance to change it.
  if (fd < 0) return errno;
  ::close(fd);
  return std::nullopt;
}

}  // namespace

os::MessageDetail WhyOf(const ConversionResult& result) {
  // Messages with an empty detail are skipped; when none carries one, the result is an empty
  // detail.
  for (const os::BoxMessage& message : result.messages) {
    if (!message.detail.empty()) return message.detail;
  }
  return {};
}

ExcerptStatus InputFailureStatus(const std::filesystem::path& input,
                                 const ConversionResult& result, bool whole) {
  os::MessageDetail why = WhyOf(result);
  if (const std::optional<int> error = OpenError(input)) {
    // What the reading found may be older than the file's going.
    if (why.systemError != *error) {
      why = os::SystemFailure(os::PathToUtf16(input.native()), "open", *error);
    }
    // ENOENT and ENOTDIR both mean that no file is at the path (a missing component, or a file
    // used as a directory); any other errno, such as EACCES, gives the cannot-open cause.
    if (*error == ENOENT || *error == ENOTDIR) {
      return {.cause = QStringLiteral("ファイルが見つかりません"),
              .playTooltip = QStringLiteral("ファイルが見つからないため再生できません"),
              .why = why};
    }
    return {.cause = QStringLiteral("ファイルを開けません"),
            .playTooltip = QStringLiteral("ファイルを開けないため再生できません"),
            .why = why};
  }
  // The file opens, so a failed whole decoding means its content is not something the program can
  // read as sound.
  if (whole) {
    return {.cause = QStringLiteral("音声ファイルとして読み込めません"),
            .playTooltip = QStringLiteral("音声ファイルとして読み込めないため再生できません"),
            .why = why};
  }
  // A render's failure leaves playTooltip empty, so it never keeps ▶ disabled.
  return {.cause = QStringLiteral("この範囲は変換できません"), .playTooltip = {}, .why = why};
}

ExcerptStatus NoOutputStatus() {
  return {.cause = QStringLiteral("音声の出力先が見つかりません"),
          .playTooltip = QStringLiteral("音声の出力先が見つからないため再生できません"),
          .why = {.reason = "no audio output: no sound server (PulseAudio or PipeWire) offers "
                            "one"}};
}

ExcerptStatus NoAudioStatus(const std::filesystem::path& input) {
  return {.cause = QStringLiteral("このファイルには音声が含まれていません"),
          .playTooltip = QStringLiteral("音声が含まれていないため再生できません"),
          .why = {.subject = os::PathToUtf16(input.native()),
                  .step = "decode",
                  .reason = "the file holds no audio (0 samples)"}};
}

// Both causes leave playTooltip empty: the window keeps ▶ enabled so that the output can be tried
// again.
ExcerptStatus PlaybackStatus(const os::MessageDetail& why, bool noSoundServer) {
  return {.cause = noSoundServer ? QStringLiteral("サウンドサーバーに接続できません")
                                 : QStringLiteral("音声を再生できません"),
          .playTooltip = {},
          .why = why};
}
