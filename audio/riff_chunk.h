// Finding one chunk of RIFF data in a stream.
//
// A chunk is a 4-byte id, a 4-byte little-endian size and a body of that many
// bytes, followed by one pad byte when the size is odd.  Ids are compared as
// four exact bytes ("fmt " has its blank; letter case counts).  A walk that
// fails gives its reason (UTF-8) for the caller's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// Where a chunk's body lies: the stream position of its first byte, the
// size its header declares, the bytes of it that the stream really has
// (all of the declared size, or what is left of the stream when it ends
// early), and the bytes from its first to the end of the stream.
struct RiffChunkBody {
  std::streamoff offset = 0;
  std::uint32_t declared = 0;
  std::size_t size = 0;
  std::uint64_t following = 0;
};

// Walks the chunks from the stream's current position to the first one whose
// id is `id` (4 bytes), reading no body.  On success the stream is back at
// the position where the walk began.  Fails when the walk reaches the end of
// the stream, or when the stream cannot tell how much of the body it has.
[[nodiscard]] std::expected<RiffChunkBody, std::string> LocateRiffChunk(std::istream& stream,
                                                                        std::string_view id);

// Walks as LocateRiffChunk does and reads the body that the stream has.
// Throws std::bad_alloc when the body does not fit in memory.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> FindRiffChunk(
    std::istream& stream, std::string_view id);
