// A signal that ends the process clears the guarded terminal line (when it
// shows) and removes the guarded temporary file, whichever guards live, and
// once they are gone the signal ends the process as before.  Each case runs
// in a child process, which the signal ends; a pipe stands in for the
// terminal.
#include "os/files/temporary_file_cleanup.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

struct Guards {
  bool line = false;        // a TerminalLineCleanup lives
  bool lineShown = false;   // and its line shows
  bool file = false;        // a TemporaryFileCleanup lives
  bool endedBefore = false; // both were gone before the signal
};

struct Outcome {
  int signal = 0;            // the signal that ended the child, 0: none
  std::string terminal;      // what was written to the "terminal"
  bool fileRemoved = false;
};

class TemporaryFileCleanupTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("sonvexa-cleanup-" + std::to_string(::getpid()));
    std::filesystem::create_directory(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Sets up `guards` in a child process that then raises SIGTERM.
  Outcome RunChild(const Guards& guards) {
    const std::filesystem::path file = folder_ / ".sonvexa-test.tmp";
    ::close(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeFds[0]);
      const int folderFd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      {
        std::optional<os::TerminalLineCleanup> line;
        std::optional<os::TemporaryFileCleanup> temporary;
        if (guards.line) {
          line.emplace(pipeFds[1]);
          line->SetShown(guards.lineShown);
        }
        if (guards.file) {
          const os::HeldSignals held;
          temporary.emplace(folderFd, file.filename().string());
        }
        if (!guards.endedBefore) std::raise(SIGTERM);
      }
      std::raise(SIGTERM);
      std::_Exit(0);
    }
    ::close(pipeFds[1]);
    Outcome outcome;
    char buffer[64];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
      outcome.terminal.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    outcome.fileRemoved = !std::filesystem::exists(file);
    return outcome;
  }

  std::filesystem::path folder_;
};

TEST_F(TemporaryFileCleanupTest, ASignalUndoesWhatTheLivingGuardsGuard) {
  struct Case {
    const char* name;
    Guards guards;
    std::string terminal;
    bool fileRemoved;
  };
  const Case cases[] = {
      {"a line that shows", {.line = true, .lineShown = true}, "\r\033[K", false},
      {"a line that does not show", {.line = true}, "", false},
      {"a temporary file", {.file = true}, "", true},
      {"both", {.line = true, .lineShown = true, .file = true}, "\r\033[K", true},
      {"both, gone before the signal",
       {.line = true, .lineShown = true, .file = true, .endedBefore = true}, "", false},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunChild(c.guards);
    EXPECT_EQ(outcome.signal, SIGTERM) << c.name;
    EXPECT_EQ(outcome.terminal, c.terminal) << c.name;
    EXPECT_EQ(outcome.fileRemoved, c.fileRemoved) << c.name;
  }
}

}  // namespace
