// The output file by what its path names, as both programs' save writes it.
#include "os/files/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "os/files/output_path.h"
#include "support/temp_folder.h"

namespace {

const std::string kOld = "the previous sound";
const std::string kNew = "the new sound, longer than the old one";

bool Write(const std::string& path, const std::string& content) {
  os::OutputFile file;
  if (!file.Open({.path = path}) || !file.Reserve(content.size())) return false;
  file.Stream() << content;
  return file.Commit(AsBytes(content));
}

bool HasTemporaryFile(const TempFolder& folder) {
  const std::vector<std::string> names = folder.Entries();
  return std::ranges::any_of(names, [](const std::string& n) { return n.starts_with(".sonvexa-"); });
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return status.st_mode;
}

TEST(OutputFileTest, ReplacedFileKeepsItsModeAndALinkStaysALink) {
  TempFolder folder;
  const std::string real = folder.File("real.dat");
  WriteFile(real, kOld);
  ::chmod(real.c_str(), 0600);
  const std::string link = folder.File("usersound.dat");
  std::filesystem::create_symlink("real.dat", link);

  ASSERT_TRUE(Write(link, kNew));
  EXPECT_TRUE(S_ISLNK(ModeOf(link)));
  EXPECT_EQ(ReadFile(real), kNew);
  EXPECT_EQ(ModeOf(real) & 07777, 0600u);
  EXPECT_FALSE(HasTemporaryFile(folder));
}

TEST(OutputFileTest, DanglingLinkGetsItsFileInTheFileOwnFolder) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "elsewhere");
  const std::string link = folder.File("usersound.dat");
  std::filesystem::create_symlink("elsewhere/new.dat", link);
  ASSERT_TRUE(Write(link, kNew));
  EXPECT_TRUE(S_ISLNK(ModeOf(link)));
  EXPECT_EQ(ReadFile(folder.File("elsewhere/new.dat")), kNew);
}

// /dev/stdout -> /proc/self/fd/1 -> the file standard output was sent to:
// the kernel's own links state a size of 0 or 64 whatever their target.
TEST(OutputFileTest, KernelLinkToALongPathIsFollowed) {
  TempFolder folder;
  std::filesystem::path deep = folder.path();
  for (int level = 0; level < 4; ++level) deep /= std::string(100, 'a');
  std::filesystem::create_directories(deep);
  const std::string real = (deep / "usersound.dat").string();
  WriteFile(real, kOld);
  const int descriptor = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);

  const os::ResolvedOutputPath resolved = os::ResolveOutputPath(link);
  EXPECT_EQ(resolved.kind, os::OutputPathKind::kOrdinaryFile);
  EXPECT_EQ(resolved.path, real);
  EXPECT_TRUE(Write(link, kNew));
  ::close(descriptor);
  EXPECT_EQ(ReadFile(real), kNew);
}

TEST(OutputFileTest, FifoIsWrittenInPlace) {
  TempFolder folder;
  const std::string fifo = folder.File("usersound.dat");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = ReadFile(fifo); });
  const bool written = Write(fifo, kNew);
  reader.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(received, kNew);
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
}

TEST(OutputFileTest, CharacterDeviceIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device takes root";
  TempFolder folder;
  const std::string null = folder.File("null");
  ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  EXPECT_TRUE(Write(null, kNew));
  EXPECT_TRUE(S_ISCHR(ModeOf(null)));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"null"});
}

TEST(OutputFileTest, FolderIsRefusedWithADetailThatNamesIt) {
  TempFolder folder;
  os::OutputFile file;
  EXPECT_FALSE(file.Open({.path = folder.path().string()}));
  EXPECT_EQ(file.Abandon(), folder.path().string() + ": is a folder");
}

// A signal that ends the process during the save takes the temporary file
// with it and still ends the process, with its own status; the old file stays
// as it was.  Every signal whose default action ends the process: those that
// ask it to end, and the faults of a crash.
class OutputFileSignalTest : public testing::TestWithParam<int> {};

// The child that the signal ends dumps no core into the test's folder.
void DumpNoCore() {
  const struct rlimit none {};
  if (::setrlimit(RLIMIT_CORE, &none) != 0) std::_Exit(5);
}

// Whether something of the test program's own (a sanitizer, for the faults)
// handles `signal`: the save then leaves it to that.
bool HandledByTheTestProgram(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL;
}

TEST_P(OutputFileSignalTest, RemovesTheTemporaryFile) {
  if (HandledByTheTestProgram(GetParam())) GTEST_SKIP() << "the test program handles it";
  TempFolder folder;
  const std::string path = folder.File("usersound.dat");
  WriteFile(path, kOld);
  const auto saveInterrupted = [&] {
    DumpNoCore();
    os::OutputFile file;
    if (!file.Open({.path = path})) std::_Exit(3);
    file.Stream() << kNew;
    std::raise(GetParam());
    std::_Exit(4);  // not reached: the signal ends the process
  };
  EXPECT_EXIT(saveInterrupted(), testing::KilledBySignal(GetParam()), "");
  EXPECT_EQ(ReadFile(path), kOld);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"usersound.dat"});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, OutputFileSignalTest,
    testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGPOLL,
                    SIGPROF, SIGVTALRM, SIGSTKFLT, SIGPWR, SIGXCPU, SIGXFSZ, SIGRTMIN, SIGRTMAX,
                    SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS),
    [](const testing::TestParamInfo<int>& info) {
      if (info.param == SIGRTMIN) return std::string("RTMIN");
      if (info.param == SIGRTMAX) return std::string("RTMAX");
      return std::string(sigabbrev_np(info.param));
    });

// A real crash during the save (a write to a page that may only be read)
// still ends the process as a crash, without its temporary file.
TEST(OutputFileSignalTest, CrashRemovesTheTemporaryFileAndStaysACrash) {
  if (HandledByTheTestProgram(SIGSEGV)) GTEST_SKIP() << "the test program handles it";
  TempFolder folder;
  const std::string path = folder.File("usersound.dat");
  WriteFile(path, kOld);
  const auto crash = [&] {
    DumpNoCore();
    os::OutputFile file;
    if (!file.Open({.path = path})) std::_Exit(3);
    file.Stream() << kNew;
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) std::_Exit(4);
    *static_cast<volatile char*>(page) = 1;
    std::_Exit(5);
  };
  EXPECT_EXIT(crash(), testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EQ(ReadFile(path), kOld);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"usersound.dat"});
}

// A signal that the program ignores, or handles itself, keeps doing so
// during the save, which then completes.
TEST(OutputFileSignalTest, SignalsThatTheProgramTakesCareOfAreLeftToIt) {
  TempFolder folder;
  const std::string path = folder.File("usersound.dat");
  WriteFile(path, kOld);
  const auto save = [&] {
    static volatile sig_atomic_t handled = 0;
    if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR ||
        std::signal(SIGUSR1, [](int) { handled = 1; }) == SIG_ERR) {
      std::_Exit(2);
    }
    os::OutputFile file;
    if (!file.Open({.path = path})) std::_Exit(3);
    file.Stream() << kNew;
    std::raise(SIGXFSZ);
    std::raise(SIGUSR1);
    std::_Exit(handled == 1 && file.Commit(AsBytes(kNew)) ? 0 : 1);
  };
  EXPECT_EXIT(save(), testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(path), kNew);
}

// After the save the signals act as before it.
TEST(OutputFileSignalTest, ActionsAreRestoredAfterTheSave) {
  TempFolder folder;
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
  ASSERT_TRUE(Write(folder.File("usersound.dat"), kNew));
  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
