// Finding one chunk of RIFF data in a stream.
//
// A chunk is a 4-byte id, a 4-byte little-endian size and a body of that many
// bytes, followed by one pad byte when the size is odd.  Ids are compared as
// four exact bytes ("fmt " has its blank; letter case counts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string_view>
#include <vector>

// Walks the chunks from the stream's current position to the first one whose
// id is `id` (4 bytes) and puts its body into `body`.  The body holds the
// bytes that the stream really has: all of the declared size, or what is left
// of the stream when it ends early.  On success the stream is back at the
// position where the walk began.  When the walk reaches the end of the
// stream, the box "取り扱えないファイル形式です" is shown and the result is
// false.  Throws std::bad_alloc when the body does not fit in memory.
[[nodiscard]] bool FindRiffChunk(std::istream& stream, std::string_view id,
                                 std::vector<std::uint8_t>& body);

// Walks the chunks as FindRiffChunk does, but reads no body: `offset` is the
// stream position where the body starts, `size` the bytes of it that the
// stream really has.  Same box, result and final position as FindRiffChunk.
[[nodiscard]] bool LocateRiffChunk(std::istream& stream, std::string_view id,
                                   std::streamoff& offset, std::size_t& size);
