/*
 * Checks FindRiffChunk, which walks chunk headers from the stream's current position and returns
 * the body of the first chunk whose four-byte id matches exactly. It skips the others together
 * with their pad bytes, reads only as many body bytes as the stream has, returns the stream to
 * where the walk began, and gives an error string when the walk ends without a match.
 */
#include "audio/riff_chunk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/riff_builder.h"
#include "support/temp_folder.h"

namespace {

// Makes the body bytes into a string for comparison.
std::string BodyOf(const std::vector<std::uint8_t>& body) {
  return {body.begin(), body.end()};
}

TEST(FindRiffChunkTest, SkipsOtherChunksWithTheirPadBytesAndRestoresThePosition) {
  // The 3-byte "odd" body is followed by a pad byte; if the walk did not skip it, the next header
  // would be read one byte early.
  std::istringstream stream(riff::Chunk("LIST", "odd") + riff::Chunk("junk", "") +
                            riff::Chunk("data", "samples"));
  const auto body = FindRiffChunk(stream, "data");
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(BodyOf(*body), "samples");
  // The walk leaves the stream where it began.
  EXPECT_EQ(stream.tellg(), 0);
}

TEST(FindRiffChunkTest, IdsAreExactBytes) {
  // Neither "FMT " nor the three-letter "fmt" matches "fmt ".
  std::istringstream stream(riff::Chunk("FMT ", "x") + riff::Chunk("fmt", "y"));
  const auto body = FindRiffChunk(stream, "fmt ");
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error(), "no \"fmt \" chunk before the end of the file");
}

TEST(FindRiffChunkTest, ReadsOnlyTheBytesTheStreamHas) {
  // A 4 GiB chunk declared in a stream of a few bytes: no 4 GiB of zeros.
  std::istringstream stream(riff::ChunkHeader("data", 0xFFFFFFFF) + "abc");
  const auto body = FindRiffChunk(stream, "data");
  ASSERT_TRUE(body.has_value());
  // The body holds only the 3 bytes that are actually there.
  EXPECT_EQ(BodyOf(*body), "abc");
}

TEST(FindRiffChunkTest, HugeSkipEndsTheWalkInFilesAndInMemory) {
  // Skipping 0xFFFFFFFF bytes lands past the end, so the "data" chunk after it is never reached in
  // either kind of stream.
  const std::string bytes = riff::ChunkHeader("LIST", 0xFFFFFFFF) + riff::Chunk("data", "ab");
  TempFolder folder;
  WriteFile(folder.File("big.bin"), bytes);
  std::ifstream file(folder.File("big.bin"), std::ios::binary);
  std::istringstream memory(bytes);
  EXPECT_FALSE(FindRiffChunk(file, "data").has_value());
  EXPECT_FALSE(FindRiffChunk(memory, "data").has_value());
}

TEST(FindRiffChunkTest, StartsWhereTheStreamIs) {
  std::istringstream stream("prefix" + riff::Chunk("data", "xy"));
  stream.seekg(6);
  const auto body = FindRiffChunk(stream, "data");
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(BodyOf(*body), "xy");
  // The position returns to 6, where the walk began, not to 0.
  EXPECT_EQ(stream.tellg(), 6);
}

TEST(FindRiffChunkTest, AnIdWithoutItsSizeIsNotAChunk) {
  // Four id bytes and one of the four size bytes: too short to be a header.
  std::istringstream stream("data\x02");
  EXPECT_FALSE(FindRiffChunk(stream, "data").has_value());
}

}  // namespace
