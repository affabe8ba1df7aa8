#include "audio/pcm_data.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <optional>
#include <string_view>

#include "audio/data_length.h"
#include "audio/riff_chunk.h"
#include "os/files/output_file.h"
#include "os/text/text_encoding.h"
#include "texts/messages.h"

namespace {

// `text` for a save of `path` that the output file gave up, with the file
// layer's own words; those begin with the path they are about, which the
// detail names already when it is the output file itself.
ConversionFailure SaveFailure(std::u16string_view text, const std::string& path,
                              const std::string& why) {
  const std::string prefix = path + ": ";
  return FailureBox(text, {.subject = os::PathToUtf16(path),
                           .reason = why.starts_with(prefix) ? why.substr(prefix.size()) : why});
}

constexpr std::uint16_t kFormatTagPcm = 1;

ConversionFailure Unsupported(const std::u16string& subject, std::string reason) {
  return FailureBox(texts::kUnsupportedFormat, {.subject = subject, .reason = std::move(reason)});
}

std::uint16_t Read16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{Read16(bytes, at)} | (std::uint32_t{Read16(bytes, at + 2)} << 16);
}

// What a "fmt " body of 18, 16 or 14 bytes says: its format tag and the
// format of the samples.  The 14-byte record lacks the bits per sample,
// which read as 0; the average bytes per second and the extra size are not
// needed.
struct FormatRecord {
  std::uint16_t formatTag = 0;
  os::PcmFormat format;
};

std::optional<FormatRecord> ReadFormatRecord(const std::vector<std::uint8_t>& body) {
  if (body.size() != 18 && body.size() != 16 && body.size() != 14) return std::nullopt;
  return FormatRecord{
      .formatTag = Read16(body, 0),
      .format = {.channels = Read16(body, 2),
                 .sampleRate = Read32(body, 4),
                 .bitsPerSample = body.size() >= 16 ? Read16(body, 14) : std::uint16_t{0},
                 .blockAlign = Read16(body, 12)}};
}

// The byte that stands for silence in samples of `format`: 8-bit samples
// are unsigned, centred on 128.
std::uint8_t SilenceByte(const os::PcmFormat& format) {
  return format.bitsPerSample == 8 ? 0x80 : 0x00;
}

// Whether the "fmt " chunk comes before the "data" chunk at `data`, as it
// does where the "data" chunk runs to the end of the stream: a chunk after
// it would be part of it.
bool ComesAfterFormat(std::istream& stream, const RiffChunkBody& data) {
  const std::expected<RiffChunkBody, std::string> format = LocateRiffChunk(stream, "fmt ");
  return format && format->offset < data.offset;
}

std::expected<PcmData, ConversionFailure> LoadRiffWave(std::istream& stream,
                                                       const SampleBounds& bounds,
                                                       const std::u16string& subject) {
  std::array<char, 12> header{};
  stream.read(header.data(), header.size());
  const std::string_view bytes(header.data(), header.size());
  if (stream.fail() || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    return std::unexpected(Unsupported(subject, "not a RIFF/WAVE file"));
  }

  const std::expected<std::vector<std::uint8_t>, std::string> formatBody =
      FindRiffChunk(stream, "fmt ");
  if (!formatBody) {
    // The chunk search says so, and then the loader says it again.
    ConversionFailure failure = Unsupported(subject, formatBody.error());
    failure.boxes.push_back(Unsupported(subject, "no \"fmt \" chunk").boxes.front());
    return std::unexpected(std::move(failure));
  }
  const std::optional<FormatRecord> record = ReadFormatRecord(*formatBody);
  if (!record) {
    return std::unexpected(Unsupported(subject, "a \"fmt \" chunk of " +
                                                    std::to_string(formatBody->size()) +
                                                    " bytes is no PCM format record"));
  }
  if (record->formatTag != kFormatTagPcm) {
    return std::unexpected(Unsupported(subject, "format tag " +
                                                    std::to_string(record->formatTag) +
                                                    " is not integer PCM (1)"));
  }
  PcmData sound;
  sound.format = record->format;
  const std::expected<RiffChunkBody, std::string> data = LocateRiffChunk(stream, "data");
  if (!data) return std::unexpected(Unsupported(subject, data.error()));
  // The chunk's bytes in the stream begin at byte `leftBefore` of the sound
  // and end at `presentEnd`; its maker may have left out `leftOut` bytes
  // after them.  Where the chunk's writer did not know its length, the
  // sound is all of them: the chunk runs to the end of the stream.  Else
  // the sound is as long as the chunk declares: what it declares past the
  // bytes that exist is silence, from the frame in which they end on; the
  // conversion feeds it without holding it.
  // A chunk of which no byte exists has no audio, whatever it declares.
  // What is held runs from `from` to `to` of the sound.
  const bool toStreamEnd =
      RunsToStreamEnd(data->declared, bounds.leftBefore + data->following + bounds.leftOut) &&
      ComesAfterFormat(stream, *data);
  const std::uint64_t presentEnd =
      bounds.leftBefore + (toStreamEnd ? data->following : data->size);
  const std::uint64_t knownEnd = presentEnd + bounds.leftOut;
  const std::uint64_t length =
      knownEnd == 0 || toStreamEnd ? knownEnd : std::max<std::uint64_t>(data->declared, knownEnd);
  const std::uint64_t holdable = bounds.leftOut != 0 ? presentEnd : length;
  const std::uint64_t from = std::min(
      holdable, std::max<std::uint64_t>(bounds.leftBefore,
                                        bounds.skip ? bounds.skip(sound.format) : 0));
  const std::uint64_t to =
      std::max(from, bounds.keep ? std::min(holdable, bounds.keep(sound.format)) : holdable);
  const std::uint64_t blockAlign = std::max<std::uint64_t>(sound.format.blockAlign, 1);
  const std::uint64_t silentFrom = (presentEnd + blockAlign - 1) / blockAlign * blockAlign;
  const bool endsInSilence = bounds.leftOut == 0 && length > silentFrom;
  const std::uint64_t heldEnd = endsInSilence ? std::min(to, std::max(from, silentFrom)) : to;
  sound.samples.assign(static_cast<std::size_t>(heldEnd - from), SilenceByte(sound.format));
  if (endsInSilence) sound.silentFrom = static_cast<std::size_t>(silentFrom);
  const std::uint64_t readable = std::min(heldEnd, std::max(from, presentEnd)) - from;
  if (readable != 0) {
    const std::streampos position = stream.tellg();
    stream.seekg(data->offset + static_cast<std::streamoff>(from - bounds.leftBefore));
    stream.read(reinterpret_cast<char*>(sound.samples.data()),
                static_cast<std::streamsize>(readable));
    stream.clear();
    stream.seekg(position);
  }
  sound.heldFrom = static_cast<std::size_t>(from);
  sound.fullSampleBytes = static_cast<std::size_t>(length);
  return sound;
}

}  // namespace

std::expected<PcmData, ConversionFailure> LoadPcmData(std::istream& stream,
                                                      const SampleBounds& bounds,
                                                      const std::u16string& subject) {
  try {
    return LoadRiffWave(stream, bounds, subject);
  } catch (const std::bad_alloc&) {
    return std::unexpected(
        FailureBox(texts::kOutOfMemory, {.subject = subject, .reason = "no memory for the sound"}));
  }
}

std::expected<void, ConversionFailure> SaveRawOutput(std::span<const std::uint8_t> samples,
                                                     const os::OutputDestination& destination,
                                                     const progress::Reporter& reporter) {
  const std::string& path = destination.path;
  os::OutputFile file;
  const bool opened = file.Open(destination);
  for (const os::RemovedLeftover& leftover : file.RemovedLeftovers()) {
    reporter.Note("removed " + leftover.path + " (" +
                  std::to_string(leftover.bytes) +
                  " bytes), the temporary file of a save that never ended");
  }
  if (!opened) {
    return std::unexpected(SaveFailure(texts::kCannotOpenSaveFile, path, file.Abandon()));
  }
  // On a full card the failure comes before any writing, with the room that
  // was needed; the old file stays either way.
  if (!file.Reserve(samples.size())) {
    return std::unexpected(SaveFailure(texts::kCannotWriteSaveFile, path, file.Abandon()));
  }
  errno = 0;
  file.Stream().write(reinterpret_cast<const char*>(samples.data()),
                      static_cast<std::streamsize>(samples.size()));
  if (!file.Stream()) {
    const int error = errno;
    static_cast<void>(file.Abandon());
    return std::unexpected(FailureBox(
        texts::kCannotWriteSaveFile,
        error != 0 ? os::SystemFailure(os::PathToUtf16(path), {}, error)
                   : os::MessageDetail{.subject = os::PathToUtf16(path)}));
  }
  if (!file.Commit(samples)) {
    return std::unexpected(SaveFailure(
        file.ReadBackFailed() ? texts::kCannotVerifySaveFile : texts::kCannotWriteSaveFile, path,
        file.Abandon()));
  }
  return {};
}
