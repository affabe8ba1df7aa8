// Reading a written file back from its disk, to know that the disk holds
// what was written: a card that loses or changes bytes, or one pulled out,
// fails here instead of leaving a sound that is not the one heard.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace os {

// Drops the file open as `fd` (readable, and synced: only pages already on
// the disk can be dropped) from the page cache, so that its content comes
// from the disk, and compares it with `written`, block by block.  Empty when
// the file holds exactly those bytes; else one line that says what differs
// ("byte 1000 reads 0x35, 0x34 was written"), or the read error.
[[nodiscard]] std::string CompareWithDisk(int fd, std::span<const std::uint8_t> written);

}  // namespace os
