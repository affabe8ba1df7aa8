/*
 * Tests a stream buffer over a file descriptor whose Peek returns upcoming bytes without consuming
 * them, even when they arrive over several reads, and whose ReadError reports a failed read.
 * PiecewisePipe feeds a pipe from a writer thread, one piece per write. ReadAll drains a buffer
 * through an istream, so each test can check that Peek left every byte to be read again.
 */
#include "os/files/forward_input_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <istream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

// A pipe whose writer sends `pieces` one after another, pausing between
// them so that each arrives in a read of its own.
class PiecewisePipe {
 public:
  explicit PiecewisePipe(std::vector<std::string> pieces) {
    EXPECT_EQ(::pipe(fds_), 0);
    writer_ = std::thread([this, pieces = std::move(pieces)] {
      for (const std::string& piece : pieces) {
        EXPECT_EQ(::write(fds_[1], piece.data(), piece.size()),
                  static_cast<ssize_t>(piece.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ::close(fds_[1]);
    });
  }
  // Joins the writer before closing the read end, so no write lands on a pipe that has no reader.
  ~PiecewisePipe() {
    writer_.join();
    ::close(fds_[0]);
  }
  int ReadEnd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
  std::thread writer_;
};

std::string ReadAll(std::streambuf& buffer) {
  std::istream stream(&buffer);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

TEST(ForwardInputBufferTest, PeekWaitsForBytesThatComeLaterAndTakesNone) {
  // The s suffix keeps the embedded zero bytes, which a plain literal would cut off at the first
  // zero.
  PiecewisePipe pipe({"RI", "FF", "\x24\0\0\0WAVE"s, "fmt rest"});
  os::ForwardInputBuffer input(pipe.ReadEnd());
  // Twelve bytes span three pieces: 2 + 2 + 8.
  EXPECT_EQ(input.Peek(12), "RIFF\x24\0\0\0WAVE"s);
  EXPECT_EQ(ReadAll(input), "RIFF\x24\0\0\0WAVEfmt rest"s);
  EXPECT_EQ(input.ReadError(), 0);
}

TEST(ForwardInputBufferTest, PeekAfterReadingMakesRoomInASmallBuffer) {
  std::string sent;
  for (int i = 0; i < 100; ++i) sent += static_cast<char>('a' + i % 26);
  PiecewisePipe pipe({sent.substr(0, 30), sent.substr(30)});
  // Capacity 16: once 10 bytes are read, Peek(12) needs bytes 10 to 21, so the unread bytes must
  // move to the front of the buffer.
  os::ForwardInputBuffer input(pipe.ReadEnd(), 16);
  char first[10];
  ASSERT_EQ(input.sgetn(first, 10), 10);
  EXPECT_EQ(std::string(first, 10), sent.substr(0, 10));
  EXPECT_EQ(input.Peek(12), sent.substr(10, 12));
  EXPECT_EQ(input.Peek(40), sent.substr(10, 16)) << "at most the capacity";
  EXPECT_EQ(ReadAll(input), sent.substr(10));
}

TEST(ForwardInputBufferTest, EndAndFailedReadGiveWhatThereIs) {
  PiecewisePipe pipe({"RIFF"});
  os::ForwardInputBuffer input(pipe.ReadEnd());
  // Only 4 bytes come before end of file; the end is not counted as an error.
  EXPECT_EQ(input.Peek(12), "RIFF");
  EXPECT_EQ(input.ReadError(), 0);

  // Opening a folder read-only succeeds, but reading it fails with EISDIR.
  const int folder = ::open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  os::ForwardInputBuffer unreadable(folder);
  EXPECT_EQ(unreadable.Peek(12), "");
  EXPECT_EQ(unreadable.ReadError(), EISDIR);
  EXPECT_EQ(ReadAll(unreadable), "");
  ::close(folder);
}

}  // namespace
