#include "audio/riff_chunk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/riff_builder.h"
#include "support/scripted_message_boxes.h"
#include "support/temp_folder.h"

namespace {

std::string BodyOf(const std::vector<std::uint8_t>& body) {
  return {body.begin(), body.end()};
}

TEST(FindRiffChunkTest, SkipsOtherChunksWithTheirPadBytesAndRestoresThePosition) {
  ScriptedMessageBoxes boxes;
  std::istringstream stream(riff::Chunk("LIST", "odd") + riff::Chunk("junk", "") +
                            riff::Chunk("data", "samples"));
  std::vector<std::uint8_t> body;
  ASSERT_TRUE(FindRiffChunk(stream, "data", body));
  EXPECT_EQ(BodyOf(body), "samples");
  EXPECT_EQ(stream.tellg(), 0);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST(FindRiffChunkTest, IdsAreExactBytes) {
  ScriptedMessageBoxes boxes;
  std::istringstream stream(riff::Chunk("FMT ", "x") + riff::Chunk("fmt", "y"));
  std::vector<std::uint8_t> body{1, 2, 3};
  EXPECT_FALSE(FindRiffChunk(stream, "fmt ", body));
  EXPECT_EQ(boxes.Texts(), std::vector<std::u16string>{u"取り扱えないファイル形式です"});
  EXPECT_EQ(body.size(), 3u) << "a failed search leaves the array alone";
}

TEST(FindRiffChunkTest, ReadsOnlyTheBytesTheStreamHas) {
  ScriptedMessageBoxes boxes;
  // A 4 GiB chunk declared in a stream of a few bytes: no 4 GiB of zeros.
  std::istringstream stream(riff::ChunkHeader("data", 0xFFFFFFFF) + "abc");
  std::vector<std::uint8_t> body;
  ASSERT_TRUE(FindRiffChunk(stream, "data", body));
  EXPECT_EQ(BodyOf(body), "abc");
}

TEST(FindRiffChunkTest, HugeSkipEndsTheWalkInFilesAndInMemory) {
  ScriptedMessageBoxes boxes;
  const std::string bytes = riff::ChunkHeader("LIST", 0xFFFFFFFF) + riff::Chunk("data", "ab");
  TempFolder folder;
  WriteFile(folder.File("big.bin"), bytes);
  std::ifstream file(folder.File("big.bin"), std::ios::binary);
  std::istringstream memory(bytes);
  std::vector<std::uint8_t> body;
  EXPECT_FALSE(FindRiffChunk(file, "data", body));
  EXPECT_FALSE(FindRiffChunk(memory, "data", body));
  EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST(FindRiffChunkTest, StartsWhereTheStreamIs) {
  ScriptedMessageBoxes boxes;
  std::istringstream stream("prefix" + riff::Chunk("data", "xy"));
  stream.seekg(6);
  std::vector<std::uint8_t> body;
  ASSERT_TRUE(FindRiffChunk(stream, "data", body));
  EXPECT_EQ(BodyOf(body), "xy");
  EXPECT_EQ(stream.tellg(), 6);
}

TEST(FindRiffChunkTest, AnIdWithoutItsSizeIsNotAChunk) {
  ScriptedMessageBoxes boxes;
  std::istringstream stream("data\x02");
  std::vector<std::uint8_t> body;
  EXPECT_FALSE(FindRiffChunk(stream, "data", body));
  EXPECT_EQ(boxes.shown.size(), 1u);
}

}  // namespace
