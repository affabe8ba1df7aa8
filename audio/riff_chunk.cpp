/*
 * Walks RIFF chunk headers to find a chunk by id and measures how much of its body the stream
 * really holds. LocateRiffChunk reports where the body lies without reading it, and FindRiffChunk
 * builds on it to read that body. On success both put the stream back where they began, so a
 * caller can look for several chunks from the same place.
 */
#include "audio/riff_chunk.h"

#include <algorithm>
#include <array>

namespace {

std::uint32_t ReadLittleEndian32(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) |
         (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

// The number of bytes between the stream's position and its end, leaving the
// position where it was; -1 when the stream cannot tell.
std::streamoff BytesLeft(std::istream& stream) {
  const std::streampos here = stream.tellg();
  // Measures the remaining bytes by seeking to the end and back; a stream that cannot seek gives
  // -1.
  if (here == std::streampos(-1) || !stream.seekg(0, std::ios::end)) return -1;
  const std::streampos end = stream.tellg();
  if (end == std::streampos(-1) || !stream.seekg(here)) return -1;
  return std::max<std::streamoff>(0, end - here);
}

}  // namespace

std::expected<RiffChunkBody, std::string> LocateRiffChunk(std::istream& stream,
                                                         std::string_view id) {
  const std::streampos start = stream.tellg();
  std::uint64_t skip = 0;  // a 4 GiB chunk with its pad byte needs 33 bits
  std::uint32_t declared = 0;
  for (;;) {
    // Each pass seeks past the previous chunk's body and pad byte, and the first pass seeks 0. A
    // declared size of 5 skips 6 bytes.
    stream.seekg(static_cast<std::streamoff>(skip), std::ios::cur);
    std::array<char, 8> header{};
    stream.read(header.data(), header.size());
    // A short header read, including a partial header at the end, ends the walk.
    if (stream.fail()) {
      return std::unexpected("no \"" + std::string(id) + "\" chunk before the end of the file");
    }
    declared = ReadLittleEndian32(header.data() + 4);
    if (std::string_view(header.data(), 4) == id) break;
    skip = std::uint64_t{declared} + (declared & 1u);
  }

  // Never take the declared size on trust: count only what is really there.
  const std::streamoff left = BytesLeft(stream);
  if (left < 0) {
    return std::unexpected("the size of the \"" + std::string(id) + "\" chunk cannot be told");
  }
  const RiffChunkBody body{
      .offset = stream.tellg(),
      .declared = declared,
      .size = static_cast<std::size_t>(
          std::min<std::uint64_t>(declared, static_cast<std::uint64_t>(left))),
      .following = static_cast<std::uint64_t>(left)};
  // seekg fails on a stream whose failbit is set, so the state is cleared first.
  stream.clear();
  stream.seekg(start);
  return body;
}

std::expected<std::vector<std::uint8_t>, std::string> FindRiffChunk(std::istream& stream,
                                                                   std::string_view id) {
  const std::streampos start = stream.tellg();
  const std::expected<RiffChunkBody, std::string> located = LocateRiffChunk(stream, id);
  if (!located) return std::unexpected(located.error());

  std::vector<std::uint8_t> body(located->size);
  stream.seekg(located->offset);
  stream.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()));
  // gcount trims the body to the bytes actually read when the stream gives fewer than measured.
  body.resize(static_cast<std::size_t>(stream.gcount()));

  stream.clear();
  stream.seekg(start);
  return body;
}
