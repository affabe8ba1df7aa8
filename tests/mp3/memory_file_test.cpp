#include "mp3/memory_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The failure tests ask for blocks that no machine has.  Under
// AddressSanitizer such a request has to fail as it does in the C library
// instead of ending the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

std::string Contents(const CMemoryFile& file) {
  return std::string(reinterpret_cast<const char*>(file.GetBuffer()),
                     static_cast<std::size_t>(file.GetLength()));
}

void WriteText(CMemoryFile& file, const std::string& text) {
  ASSERT_TRUE(file.Write(text.data(), static_cast<std::uint32_t>(text.size())));
}

TEST(MemoryFileTest, FreshFileIsEmptyWithOneZeroByte) {
  CMemoryFile file;
  EXPECT_EQ(file.GetLength(), 0u);
  EXPECT_EQ(file.GetPosition(), 0u);
  ASSERT_NE(file.GetBuffer(), nullptr);
  EXPECT_EQ(file.GetBuffer()[0], 0);
}

TEST(MemoryFileTest, WriteInsideTheFileOverwritesInPlace) {
  CMemoryFile file;
  WriteText(file, "RIFF....WAVEfmt ....");
  EXPECT_EQ(file.GetLength(), 20u);
  EXPECT_EQ(file.GetPosition(), 20u);

  file.Seek(4);
  WriteText(file, "1234");
  EXPECT_EQ(file.GetLength(), 20u);
  EXPECT_EQ(file.GetPosition(), 8u);
  EXPECT_EQ(Contents(file), "RIFF1234WAVEfmt ....");
}

struct GapCase {
  const char* name;
  std::string before;  // contents first written
  bool reopen;         // OpenForWrite before the second write
  std::uint64_t seek;
  std::string written;
  std::string expected;
  std::uint64_t expectedPosition;
};

void PrintTo(const GapCase& c, std::ostream* out) { *out << c.name; }

class MemoryFileGapTest : public testing::TestWithParam<GapCase> {};

TEST_P(MemoryFileGapTest, GivesTheExpectedContents) {
  const GapCase& c = GetParam();
  CMemoryFile file;
  WriteText(file, c.before);
  if (c.reopen) file.OpenForWrite();
  file.Seek(c.seek);
  WriteText(file, c.written);
  EXPECT_EQ(Contents(file), c.expected);
  EXPECT_EQ(file.GetLength(), c.expected.size());
  EXPECT_EQ(file.GetPosition(), c.expectedPosition);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryFileGapTest,
    testing::Values(
        GapCase{"WritePastTheEndZeroFillsTheGap", "abcd", false, 10, "xy",
                std::string("abcd") + std::string(6, '\0') + "xy", 12},
        GapCase{"ZeroByteWriteInsideChangesNothing", "abcd", false, 2, "", "abcd", 2},
        GapCase{"ZeroByteWritePastTheEndExtendsWithZeros", "abcd", false, 6, "",
                std::string("abcd") + std::string(2, '\0'), 6},
        GapCase{"WriteAcrossTheEndGrows", "abcd", false, 2, "XYZ", "abXYZ", 5},
        // After reopening, old bytes in the memory are no part of the file.
        GapCase{"ReopenedFileShowsZerosNotOldBytes", "abcdefgh", true, 4, "xy",
                std::string(4, '\0') + "xy", 6},
        GapCase{"ReopenedFileOverwritesFromTheStart", "abcdefgh", true, 0, "XY", "XY", 2}),
    [](const testing::TestParamInfo<GapCase>& info) { return info.param.name; });

TEST(MemoryFileTest, SeekPastTheEndAloneDoesNotGrow) {
  CMemoryFile file;
  WriteText(file, "abcd");
  file.Seek(100);
  EXPECT_EQ(file.GetLength(), 4u);
  EXPECT_EQ(file.GetPosition(), 100u);
}

TEST(MemoryFileTest, ManySmallAppendsKeepEveryByte) {
  CMemoryFile file;
  std::vector<std::uint8_t> expected;
  for (int piece = 0; piece < 5000; ++piece) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(piece % 37 + 1));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(piece * 7 + i);
    }
    ASSERT_TRUE(file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  ASSERT_EQ(file.GetLength(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.GetBuffer()));
}

struct FailureCase {
  const char* name;
  std::uint64_t seek;
  std::uint32_t count;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class MemoryFileFailureTest : public testing::TestWithParam<FailureCase> {};

// When the larger block cannot be had the file stays as it was.
TEST_P(MemoryFileFailureTest, LeavesTheFileUnchanged) {
  CMemoryFile file;
  WriteText(file, "abcd");
  file.Seek(GetParam().seek);
  const std::vector<std::uint8_t> bytes(GetParam().count, 0x55);
  EXPECT_FALSE(file.Write(bytes.data(), GetParam().count));
  EXPECT_EQ(file.GetLength(), 4u);
  EXPECT_EQ(file.GetPosition(), GetParam().seek);
  EXPECT_EQ(Contents(file), "abcd");

  file.Seek(4);
  WriteText(file, "ef");  // still usable
  EXPECT_EQ(Contents(file), "abcdef");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryFileFailureTest,
    testing::Values(FailureCase{"BlockTooLargeForMemory", std::uint64_t{1} << 62, 1},
                    FailureCase{"EndBeyond64Bits", std::numeric_limits<std::uint64_t>::max(), 2}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace

namespace {

TEST(MemoryFileTest, KeepOnlyStoresTheStartAndCountsTheRest) {
  CMemoryFile file;
  WriteText(file, "head");
  file.KeepOnly(6);
  WriteText(file, "abcdef");
  EXPECT_EQ(file.GetLength(), 10u);
  EXPECT_EQ(file.GetPosition(), 10u);
  ASSERT_EQ(file.GetKeptLength(), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetBuffer()), 6), "headab");
  // A patch inside what is kept still lands.
  file.Seek(1);
  WriteText(file, "E");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetBuffer()), 6), "hEadab");
  EXPECT_EQ(file.GetLength(), 10u);
}

}  // namespace

namespace {

// A late excerpt: the header and the window are stored, the audio before and
// after the window only counted, however the writes cut across the edges.
TEST(MemoryFileTest, LeaveOutStoresTheHeadAndTheWindowOnly) {
  const std::string audio = "0123456789abcdefghij";
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, audio.size()}) {
    SCOPED_TRACE("writes of " + std::to_string(piece) + " bytes");
    CMemoryFile file;
    WriteText(file, "head");
    file.KeepOnly(4 + 15);  // audio bytes up to "e"
    file.LeaveOut(4, 9);    // audio bytes before "9"
    for (std::size_t at = 0; at < audio.size(); at += piece) {
      WriteText(file, audio.substr(at, piece));
    }
    EXPECT_EQ(file.GetLength(), 24u);
    EXPECT_EQ(file.GetLeftOutLength(), 9u);
    ASSERT_EQ(file.GetKeptLength(), 10u);
    // The size patch in the header still lands.
    file.Seek(1);
    WriteText(file, "E");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetBuffer()), 10), "hEad9abcde");
    EXPECT_EQ(file.GetLength(), 24u);
  }
}

// Audio that ends inside the left-out span is all counted, none stored.
TEST(MemoryFileTest, LeaveOutBeyondTheEndStoresTheHeadOnly) {
  CMemoryFile file;
  WriteText(file, "head");
  file.KeepOnly(100);
  file.LeaveOut(4, 50);
  WriteText(file, "abcdef");
  EXPECT_EQ(file.GetLength(), 10u);
  EXPECT_EQ(file.GetLeftOutLength(), 6u);
  ASSERT_EQ(file.GetKeptLength(), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetBuffer()), 4), "head");
}

}  // namespace
