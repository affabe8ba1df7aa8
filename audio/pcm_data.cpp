#include "audio/pcm_data.h"

#include <algorithm>
#include <array>
#include <new>
#include <string_view>

#include <cerrno>

#include "audio/model_profile.h"
#include "audio/riff_chunk.h"
#include "os/files/output_file.h"
#include "os/message_boxes/message_boxes.h"
#include "os/text/text_encoding.h"
#include "selection/app_state.h"
#include "texts/messages.h"

namespace {

// Shows `text` for a failed write of the file being saved, with the reason
// that errno gives.
void ShowSaveError(std::u16string_view text, int error) {
  os::ShowError(text, nullptr, {.reason = error != 0 ? os::ErrnoText(error) : ""});
}

// Shows `text` for a save of `path` that the output file gave up, with the
// file layer's own words; those begin with the path they are about, which
// the detail names already when it is the output file itself.
void ShowSaveFailure(std::u16string_view text, const std::string& path, const std::string& why) {
  const std::string prefix = path + ": ";
  os::ShowError(text, nullptr,
                {.subject = os::PathToUtf16(path),
                 .reason = why.starts_with(prefix) ? why.substr(prefix.size()) : why});
}

std::uint16_t Read16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{Read16(bytes, at)} | (std::uint32_t{Read16(bytes, at + 2)} << 16);
}

// Fills `format` from a "fmt " body of 18, 16 or 14 bytes; a shorter record
// lacks the extra size (taken as 18), the 14-byte one the bits per sample too.
bool ReadFormatRecord(const std::vector<std::uint8_t>& body, os::WaveFormat& format) {
  if (body.size() != 18 && body.size() != 16 && body.size() != 14) return false;
  format.formatTag = Read16(body, 0);
  format.channels = Read16(body, 2);
  format.samplesPerSec = Read32(body, 4);
  format.avgBytesPerSec = Read32(body, 8);
  format.blockAlign = Read16(body, 12);
  format.bitsPerSample = body.size() >= 16 ? Read16(body, 14) : 0;
  format.extraSize = body.size() == 18 ? Read16(body, 16) : 18;
  return true;
}

}  // namespace

PcmData::PcmData() = default;
PcmData::~PcmData() = default;

bool PcmData::Load(std::istream& stream, const SampleBounds& bounds) {
  return LoadOnce(stream, nullptr, bounds);
}

bool PcmData::LoadInPlace(std::ispanstream& stream, const SampleBounds& bounds) {
  return LoadOnce(stream, &stream, bounds);
}

bool PcmData::LoadOnce(std::istream& stream, std::ispanstream* inPlace,
                       const SampleBounds& bounds) {
  if (loaded_) {
    os::ShowError(texts::kAlreadyLoaded);
    return false;
  }
  try {
    return LoadRiffWave(stream, inPlace, bounds);
  } catch (const std::bad_alloc&) {
    os::ShowError(texts::kOutOfMemory, nullptr, {.reason = "no memory for the sound"});
    return false;
  }
}

bool PcmData::LoadRiffWave(std::istream& stream, std::ispanstream* inPlace,
                           const SampleBounds& bounds) {
  std::array<char, 12> header{};
  stream.read(header.data(), header.size());
  const std::string_view bytes(header.data(), header.size());
  if (stream.fail() || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    os::ShowError(texts::kUnsupportedFormat, nullptr, {.reason = "not a RIFF/WAVE file"});
    return false;
  }

  std::vector<std::uint8_t> formatBody;
  if (!FindRiffChunk(stream, "fmt ", formatBody)) {
    // The chunk search has said so once already; the loader says it again.
    os::ShowError(texts::kUnsupportedFormat, nullptr, {.reason = "no \"fmt \" chunk"});
    return false;
  }
  if (!ReadFormatRecord(formatBody, format_)) {
    os::ShowError(texts::kUnsupportedFormat, nullptr,
                  {.reason = "a \"fmt \" chunk of " + std::to_string(formatBody.size()) +
                             " bytes is no PCM format record"});
    return false;
  }
  if (format_.formatTag != os::kWaveFormatPcm) {
    os::ShowError(texts::kUnsupportedFormat, nullptr,
                  {.reason = "format tag " + std::to_string(format_.formatTag) +
                             " is not integer PCM (1)"});
    return false;
  }
  std::streamoff offset = 0;
  std::size_t size = 0;
  if (!LocateRiffChunk(stream, "data", offset, size)) return false;
  // The chunk's bytes in the stream begin at byte `leftBefore` of the sound;
  // what is held runs from `from` to `to` of the sound.
  const std::uint64_t present = bounds.leftBefore + size;
  const std::uint64_t from =
      std::min(present, std::max<std::uint64_t>(bounds.leftBefore,
                                                bounds.skip ? bounds.skip(format_) : 0));
  const std::uint64_t to =
      std::max(from, bounds.keep ? std::min(present, bounds.keep(format_)) : present);
  const auto kept = static_cast<std::size_t>(to - from);
  const auto start = offset + static_cast<std::streamoff>(from - bounds.leftBefore);
  if (inPlace != nullptr) {
    const std::span<const char> bytes = inPlace->span();
    inPlace_ = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())
                   .subspan(static_cast<std::size_t>(start), kept);
  } else {
    samples_.resize(kept);
    const std::streampos position = stream.tellg();
    stream.seekg(start);
    stream.read(reinterpret_cast<char*>(samples_.data()), static_cast<std::streamsize>(kept));
    samples_.resize(static_cast<std::size_t>(stream.gcount()));
    stream.clear();
    stream.seekg(position);
  }
  heldFrom_ = static_cast<std::size_t>(from);
  fullSampleBytes_ = static_cast<std::size_t>(present - kept + Samples().size() + bounds.leftOut);
  loaded_ = true;
  return true;
}

bool PcmData::Save(const char* path) {
  const os::MessageSubject subject(os::PathToUtf16(path));
  os::OutputFile file;
  if (!file.Open(path)) {
    ShowSaveFailure(texts::kCannotOpenSaveFile, path, file.Abandon());
    return false;
  }
  // On a full card the failure comes before any writing, with the room that
  // was needed; the old file stays either way.
  if (loaded_ && !file.Reserve(RawBytes().size())) {
    ShowSaveFailure(texts::kCannotWriteSaveFile, path, file.Abandon());
    return false;
  }
  if (!WriteRaw(file.Stream())) {
    static_cast<void>(file.Abandon());
    return false;
  }
  if (!file.Commit()) {
    ShowSaveFailure(texts::kCannotWriteSaveFile, path, file.Abandon());
    return false;
  }
  return true;
}

std::span<const std::uint8_t> PcmData::RawBytes() const {
  const ModelProfile profile = LookupModelProfile(modelName_);
  const std::int32_t limit = g_outputKind == 1 ? profile.openingLimit : profile.userSoundLimit;
  const std::span<const std::uint8_t> samples = Samples();
  return samples.first(std::min(samples.size(), static_cast<std::size_t>(limit)));
}

bool PcmData::WriteRaw(std::ostream& stream) {
  if (!loaded_) {
    os::ShowError(texts::kNothingLoaded);
    return false;
  }
  const std::span<const std::uint8_t> bytes = RawBytes();
  errno = 0;
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  if (!stream) {
    ShowSaveError(texts::kCannotWriteSaveFile, errno);
    return false;
  }
  return true;
}
