#include "audio/data_length.h"

namespace {

constexpr std::uint32_t kNoLength = 0xFFFFFFFF;
// The smallest guess: GStreamer's 0x7FFF0000, and sox's 0x7FFFF000 made
// whole frames of up to 64 KiB, both lie above it.
constexpr std::uint32_t kSmallestGuess = 0x7FFE0000;

}  // namespace

bool DeclaresNoLength(std::uint32_t declared) { return declared == 0 || declared == kNoLength; }

bool RunsToStreamEnd(std::uint32_t declared, std::uint64_t following) {
  if (declared == kNoLength) return true;
  if (declared == 0) return following > 0;
  return declared >= kSmallestGuess && following < declared;
}
