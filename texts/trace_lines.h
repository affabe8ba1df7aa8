// The trace lines of the MP3 route's decoding (standard output beside a file,
// standard error when the sound goes to standard output), each written once.
//
// They are a kept contract: people and scripts read them as the route has
// always written them, so their texts stay byte for byte and their order
// stays as it is.  One decoding writes, in this order:
//   "Error opening input file: PATH"   the input does not open; nothing follows
//   "No sample"                        a read that gave nothing, before the
//                                      ending line; FFmpeg's decoder never
//                                      gives such a read (a packet without
//                                      frames is its ordinary flow), so no
//                                      decoding here writes it
//   "Type change - not supported by WAVE file format."
//                                      the rate or the channel count changed
//                                      mid-stream: the audio ends before it
//   or "End of input file."            the stream ended within the allowance
//                                      (neither line when the allowance or
//                                      the output's need ended it)
//   "Wrote N bytes of audio data."     last: N, in decimal, all the audio
//                                      bytes decoded
//   or "Failed, hr = 0xSTATUS"         the decoding failed: the status in
//                                      upper-case hexadecimal, no "Wrote" line
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace texts {

inline constexpr std::string_view kTraceTypeChange =
    "Type change - not supported by WAVE file format.";
inline constexpr std::string_view kTraceEndOfInput = "End of input file.";

// "Error opening input file: PATH", with the path as the user gave it.
inline std::string TraceOpeningFailed(std::string_view path) {
  return "Error opening input file: " + std::string(path);
}

// "Failed, hr = 0xBEBBB1B7": the status's 32 bits in upper-case hexadecimal.
inline std::string TraceFailed(std::uint32_t status) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(status));
  return "Failed, hr = " + std::string(hex);
}

// "Wrote N bytes of audio data."
inline std::string TraceWrote(std::uint64_t bytes) {
  return "Wrote " + std::to_string(bytes) + " bytes of audio data.";
}

}  // namespace texts
