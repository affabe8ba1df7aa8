#include "audio/wave_stream.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <span>
#include <spanstream>
#include <string_view>

#include "audio/data_length.h"
#include "texts/messages.h"

namespace {

constexpr std::size_t kRiffHeaderBytes = 12;
constexpr std::size_t kChunkHeaderBytes = 8;
// The most of a "fmt " chunk that is held: far more than any format record
// (the loader refuses all but 14, 16 and 18 bytes).
constexpr std::uint32_t kMaxFormatBytes = 64 * 1024;
constexpr std::size_t kReadBlockBytes = 64 * 1024;

std::uint32_t Read32(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
         (std::uint32_t{b[3]} << 24);
}

void Put32(std::string& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}

// Appends a chunk header whose size is patched later; where the size lies.
std::size_t AppendChunkHeader(std::string& image, std::string_view id) {
  image += id;
  image.append(4, '\0');
  return image.size() - 4;
}

// Reads up to `count` bytes and appends them to `image` (when set) or drops
// them; the number read, less only at the end of the stream.
std::uint64_t Take(std::istream& input, std::uint64_t count, std::string* image) {
  std::array<char, kReadBlockBytes> block;
  std::uint64_t taken = 0;
  while (taken < count && input) {
    input.read(block.data(),
               static_cast<std::streamsize>(std::min<std::uint64_t>(count - taken, block.size())));
    const auto got = static_cast<std::size_t>(input.gcount());
    if (image != nullptr) image->append(block.data(), got);
    taken += got;
  }
  return taken;
}

std::expected<PcmData, ConversionFailure> LoadImage(std::string& image, const SampleBounds& bounds,
                                                   const std::u16string& subject) {
  std::ispanstream stream(std::span<char>(image.data(), image.size()));
  return LoadPcmData(stream, bounds, subject);
}

// `image` holds the chunks before the "data" chunk, whose header (of
// `declared` bytes) has just been read.  Reads the audio, holding what the
// conversion reads, and loads it.  A chunk that declares no length is read
// to the end of the stream.  The image's "data" chunk declares what the
// stream's does, and the bounds count what the image lacks of it, so that
// the loader judges its length as it does a file's: where a true size is
// cut short, it holds silence in place of what is missing; a writer's
// placeholder runs to the end of the stream.
std::expected<PcmData, ConversionFailure> ReadAudio(std::istream& input, std::string& image,
                                                    std::uint32_t declared,
                                                    const ConversionTarget& target,
                                                    os::ResamplerFactory& resamplers,
                                                    const std::u16string& subject) {
  // The format as the loader reads it, from the chunks so far with an empty
  // "data" chunk: its checks and boxes are a file's.
  std::string head = image;
  static_cast<void>(AppendChunkHeader(head, "data"));
  const std::expected<PcmData, ConversionFailure> probe = LoadImage(head, {}, subject);
  if (!probe) return probe;
  const std::uint64_t skip = SourceBytesBeforeExcerpt(probe->format, target);
  const std::uint64_t keep = SourceBytesForOutput(probe->format, target, resamplers);

  const std::uint64_t size = DeclaresNoLength(declared) ? UINT64_MAX : declared;
  const std::uint64_t before = Take(input, std::min(skip, size), nullptr);
  const std::size_t sizeAt = AppendChunkHeader(image, "data");
  const std::uint64_t held =
      Take(input, std::min(keep - std::min(keep, skip), size - before), &image);
  const std::uint64_t after = Take(input, size - before - held, nullptr);
  Put32(image, sizeAt, declared);
  return LoadImage(image, OutputSampleBounds(target, resamplers, after, before), subject);
}

std::expected<PcmData, ConversionFailure> ReadStream(std::istream& input,
                                                     const ConversionTarget& target,
                                                     os::ResamplerFactory& resamplers,
                                                     const std::u16string& subject) {
  std::string image;
  if (Take(input, kRiffHeaderBytes, &image) < kRiffHeaderBytes ||
      std::string_view(image).substr(0, 4) != "RIFF" ||
      std::string_view(image).substr(8, 4) != "WAVE") {
    return LoadImage(image, {}, subject);  // the loader refuses it
  }
  bool formatHeld = false;
  for (;;) {
    std::array<char, kChunkHeaderBytes> header{};
    input.read(header.data(), header.size());
    if (input.gcount() < static_cast<std::streamsize>(header.size())) break;
    const std::string_view id(header.data(), 4);
    const std::uint32_t declared = Read32(header.data() + 4);
    const std::uint64_t padded = std::uint64_t{declared} + (declared & 1u);
    if (id == "data") {
      if (!formatHeld) {
        return std::unexpected(FailureBox(
            texts::kUnsupportedFormat,
            {.subject = subject,
             .reason = "the input is a pipe and its \"data\" chunk comes before its "
                       "\"fmt \" chunk, which a pipe cannot go back for; convert it "
                       "from a file"}));
      }
      return ReadAudio(input, image, declared, target, resamplers, subject);
    }
    if (id == "fmt " && !formatHeld) {
      // The loader takes the first "fmt " chunk, as much of it as is there.
      const std::size_t sizeAt = AppendChunkHeader(image, id);
      const auto held = static_cast<std::uint32_t>(
          Take(input, std::min(declared, kMaxFormatBytes), &image));
      Put32(image, sizeAt, held);
      if (held % 2 != 0) image += '\0';
      formatHeld = true;
      if (Take(input, padded - held, nullptr) < padded - held) break;
      continue;
    }
    if (Take(input, padded, nullptr) < padded) break;
  }
  // The stream ended without a "data" chunk: the loader says what is missing.
  return LoadImage(image, {}, subject);
}

}  // namespace

std::expected<PcmData, ConversionFailure> ReadWaveStream(std::istream& input,
                                                         const ConversionTarget& target,
                                                         os::ResamplerFactory& resamplers,
                                                         const std::u16string& subject) {
  try {
    return ReadStream(input, target, resamplers, subject);
  } catch (const std::bad_alloc&) {
    return std::unexpected(
        FailureBox(texts::kOutOfMemory, {.subject = subject, .reason = "no memory for the sound"}));
  }
}
