// Writes into pipes that nobody reads: they fail instead of ending the
// process or waiting, while a SIGPIPE sent from outside still takes effect.
#include "os/files/pipe_writes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

namespace {

struct Pipe {
  std::array<int, 2> fds{-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds.data()), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  int Reader() const { return fds[0]; }
  int Writer() const { return fds[1]; }
  void CloseReader() {
    ::close(fds[0]);
    fds[0] = -1;
  }
  // Fills the pipe through a descriptor of its own, whose O_NONBLOCK leaves
  // the writer's alone.
  void Fill() {
    const int filler = ::open(("/proc/self/fd/" + std::to_string(Writer())).c_str(),
                              O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
  }
};

bool SigpipePending() {
  sigset_t pending;
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

// In a child: its SIGPIPE acts by default, so a stray one ends it.
TEST(PipeWritesDeathTest, AReaderGoneIsAFailureAndNoSignal) {
  const auto writeInto = [](bool waiting) {
    std::signal(SIGPIPE, SIG_DFL);
    Pipe pipe;
    pipe.CloseReader();
    const int error = waiting ? (os::WriteWithoutSigpipe(pipe.Writer(), "a", 1) < 0 ? errno : 0)
                              : os::WriteWithoutWaiting(pipe.Writer(), "End of input file.\n");
    std::_Exit(error == EPIPE && !SigpipePending() ? 0 : 1);
  };
  EXPECT_EXIT(writeInto(true), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(writeInto(false), testing::ExitedWithCode(0), "");
}

// Sent to the process, or to the writing thread itself, while the signal
// was held back; the write must not take it for its own.
TEST(PipeWritesDeathTest, ASigpipeFromOutsideStillEndsTheProcess) {
  const auto sentBeforeTheWrite = [](bool toTheThread) {
    std::signal(SIGPIPE, SIG_DFL);
    Pipe pipe;
    pipe.CloseReader();
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    if (toTheThread) {
      ::pthread_kill(::pthread_self(), SIGPIPE);
    } else {
      ::kill(::getpid(), SIGPIPE);
    }
    if (os::WriteWithoutSigpipe(pipe.Writer(), "a", 1) >= 0 || errno != EPIPE) std::_Exit(2);
    ::pthread_sigmask(SIG_UNBLOCK, &pipeSignal, nullptr);
    std::_Exit(0);  // not reached: the signal sent ends the process
  };
  EXPECT_EXIT(sentBeforeTheWrite(false), testing::KilledBySignal(SIGPIPE), "");
  EXPECT_EXIT(sentBeforeTheWrite(true), testing::KilledBySignal(SIGPIPE), "");
}

TEST(PipeWritesTest, AFullPipeIsNotWaitedForAndKeepsItsFlags) {
  Pipe pipe;
  pipe.Fill();
  const int flags = ::fcntl(pipe.Writer(), F_GETFL);
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  EXPECT_EQ(os::WriteWithoutWaiting(pipe.Writer(), "End of input file.\n"), EAGAIN);
  EXPECT_EQ(::fcntl(pipe.Writer(), F_GETFL), flags);
}

TEST(PipeWritesTest, ALineGoesWholeWhereThereIsRoom) {
  Pipe pipe;
  const std::string line = "Wrote 352800 bytes of audio data.\n";
  ASSERT_EQ(os::WriteWithoutWaiting(pipe.Writer(), line), 0);
  std::string read(line.size() + 1, '\0');
  EXPECT_EQ(::read(pipe.Reader(), read.data(), read.size()),
            static_cast<ssize_t>(line.size()));
  read.resize(line.size());
  EXPECT_EQ(read, line);
}

TEST(PipeWritesTest, AClosedDescriptorSaysSo) {
  Pipe pipe;
  const int closed = pipe.Writer();
  ::close(pipe.fds[1]);
  pipe.fds[1] = -1;
  EXPECT_EQ(os::WriteWithoutWaiting(closed, "a\n"), EBADF);
}

}  // namespace
