// The command line's decision on OUTPUT (DecideOperands: the input check and
// DecideOutputTarget), against a small tree made once per process in a
// private folder, which is the current folder while a decision runs:
//
//   song.wav                 the input (also standard input, for INPUT "-")
//   song-hard.dat            a hard link to the input
//   notes.txt  usersound.dat  Old.DAT
//   fifo                     a FIFO
//   card/                    usersound.dat, usersound/ (a folder named like
//                            the file), opening.dat -> ../song.wav, up.dat ->
//                            ../link-to-dat
//   card2/                   usersound.dat -> ../song-hard.dat, opening.dat
//                            -> ../new.txt
//   empty/
//   link-to-song -> song.wav, link-to-dat -> usersound.dat, link-to-card ->
//   card, link-to-fifo.dat -> fifo, chain.dat -> card/up.dat
//   dangling -> nowhere, dangling.dat -> new.dat, dangling-text.dat ->
//   new.txt, dangling-far.dat -> missing/new.dat, loop.dat -> loop.dat
//   deep/a…/a…/a…/a…/far.dat  past 320 bytes from /, kept open as descriptor
//                            50, so that /proc/self/fd/50 is the kernel's
//                            link to a long path
//
// The first byte chooses -y, -k and INPUT; the rest, up to a NUL, is OUTPUT.
//
// Invariants: the decision is the one that these rules give, checked on the
// tree by the system's own lookups (stat, realpath): a usage error with a
// message where they refuse, else a target of exactly one kind:
// - standard output, for OUTPUT "-" alone;
// - a FIFO, character device or socket, written in place;
// - an existing ordinary file, only with -y, whose name at the end of its
//   links is "….dat";
// - a new file named "….dat" (at the end of a dangling link's chain too) in
//   an existing folder;
// and never a folder, a block device or the input itself.  The target is
// OUTPUT, or the kind's file in OUTPUT when OUTPUT is a folder or ends in
// "/".  The writer (os::ResolveOutputPath) sees the target as that kind,
// an existing file as the one named, and a new file where the links end.
// The same decision comes twice, and no decision creates or changes
// anything in the tree: it is listed before and after every 16th run, and
// then compared with the tree as it was made.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/operands.h"
#include "fuzz/fuzz_support.h"
#include "os/files/output_path.h"

namespace {

constexpr const char* kInputs[] = {"song.wav", "-", "usersound.dat", "card/usersound.dat"};

void Check(bool done, const char* what) {
  if (!done) std::perror(what);
  FUZZ_CHECK(done, "the scratch tree cannot be made");
}

void MakeFile(const std::string& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  Check(fd >= 0, path.c_str());
  Check(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()),
        path.c_str());
  Check(::close(fd) == 0, path.c_str());
}

void MakeLink(const std::string& target, const std::string& link) {
  Check(::symlink(target.c_str(), link.c_str()) == 0, link.c_str());
}

void MakeTree(const std::string& root) {
  for (const char* folder : {"card", "card/usersound", "card2", "empty"}) {
    Check(::mkdir((root + "/" + folder).c_str(), 0755) == 0, folder);
  }
  MakeFile(root + "/song.wav", "RIFF\x24\0\0\0WAVE");
  Check(::link((root + "/song.wav").c_str(), (root + "/song-hard.dat").c_str()) == 0, "link");
  MakeFile(root + "/notes.txt", "a note");
  MakeFile(root + "/usersound.dat", "sound");
  MakeFile(root + "/Old.DAT", "old sound");
  MakeFile(root + "/card/usersound.dat", "card sound");
  Check(::mkfifo((root + "/fifo").c_str(), 0644) == 0, "mkfifo");
  MakeLink("../song.wav", root + "/card/opening.dat");
  MakeLink("../link-to-dat", root + "/card/up.dat");
  MakeLink("../song-hard.dat", root + "/card2/usersound.dat");
  MakeLink("../new.txt", root + "/card2/opening.dat");
  MakeLink("song.wav", root + "/link-to-song");
  MakeLink("usersound.dat", root + "/link-to-dat");
  MakeLink("card", root + "/link-to-card");
  MakeLink("fifo", root + "/link-to-fifo.dat");
  MakeLink("card/up.dat", root + "/chain.dat");
  MakeLink("nowhere", root + "/dangling");
  MakeLink("new.dat", root + "/dangling.dat");
  MakeLink("new.txt", root + "/dangling-text.dat");
  MakeLink("missing/new.dat", root + "/dangling-far.dat");
  MakeLink("loop.dat", root + "/loop.dat");
  std::string deep = root + "/deep";
  Check(::mkdir(deep.c_str(), 0755) == 0, "deep");
  for (int level = 0; level < 4; ++level) {
    deep += "/" + std::string(100, 'a');
    Check(::mkdir(deep.c_str(), 0755) == 0, "deep");
  }
  MakeFile(deep + "/far.dat", "far sound");
}

// The descriptor whose /proc/self/fd link names deep/…/far.dat.
constexpr int kFarDescriptor = 50;

// Everything about the tree that a decision could change: each entry's
// type, permissions, size, times of change, inode, links and link target.
std::map<std::string, std::string> ListTree(const std::string& folder) {
  std::map<std::string, std::string> listing;
  DIR* directory = ::opendir(folder.c_str());
  FUZZ_CHECK(directory != nullptr, "the scratch tree cannot be listed");
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat status {};
    FUZZ_CHECK(::lstat(path.c_str(), &status) == 0, "an entry of the scratch tree vanished");
    char line[256];
    std::snprintf(line, sizeof line, "%o %lld %lld.%09ld %lld.%09ld %llu %llu",
                  static_cast<unsigned>(status.st_mode), static_cast<long long>(status.st_size),
                  static_cast<long long>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec,
                  static_cast<long long>(status.st_ctim.tv_sec), status.st_ctim.tv_nsec,
                  static_cast<unsigned long long>(status.st_ino),
                  static_cast<unsigned long long>(status.st_nlink));
    std::string description = line;
    if (S_ISLNK(status.st_mode)) {
      char target[PATH_MAX];
      const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
      FUZZ_CHECK(length >= 0, "a link of the scratch tree cannot be read");
      description += " -> " + std::string(target, static_cast<std::size_t>(length));
    }
    listing[path] = description;
    if (S_ISDIR(status.st_mode)) listing.merge(ListTree(path));
  }
  ::closedir(directory);
  return listing;
}

struct Tree {
  fuzz::ScratchFolder folder;
  std::map<std::string, std::string> listing;
  int descriptor = -1;  // the folder, to make it the current one
  Tree() {
    MakeTree(folder.path().string());
    listing = ListTree(folder.path().string());
    descriptor = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(descriptor >= 0, "open");
    // INPUT "-" reads the input.
    const int input = ::open((folder.path() / "song.wav").c_str(), O_RDONLY);
    Check(input >= 0 && ::dup2(input, STDIN_FILENO) == STDIN_FILENO && ::close(input) == 0,
          "standard input");
    const std::string far = folder.path().string() + "/deep/" + std::string(100, 'a') + "/" +
                            std::string(100, 'a') + "/" + std::string(100, 'a') + "/" +
                            std::string(100, 'a') + "/far.dat";
    const int file = ::open(far.c_str(), O_RDONLY);
    Check(file >= 0 && ::fcntl(kFarDescriptor, F_GETFD) == -1 &&
              ::dup2(file, kFarDescriptor) == kFarDescriptor && ::close(file) == 0,
          "descriptor 50");
  }
};

// Makes the tree the current folder for its lifetime.
class InTree {
 public:
  explicit InTree(const Tree& tree) : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    FUZZ_CHECK(previous_ >= 0 && ::fchdir(tree.descriptor) == 0, "cannot enter the scratch tree");
  }
  ~InTree() {
    FUZZ_CHECK(::fchdir(previous_) == 0, "cannot leave the scratch tree");
    ::close(previous_);
  }
  InTree(const InTree&) = delete;
  InTree& operator=(const InTree&) = delete;

 private:
  int previous_;
};

bool EndsWithDat(std::string_view path) {
  if (path.size() < 4) return false;
  std::string ending(path.substr(path.size() - 4));
  for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ending == ".dat";
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where the chain of symbolic links that starts at `path` ends: the path the
// kernel would create a file at; empty when the chain does not end.
std::string EndOfLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length < 0) return path;
    const std::string next(target, static_cast<std::size_t>(length));
    path = next.starts_with('/') ? next : FolderOf(path) + "/" + next;
  }
  return {};
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class Kind { kStandardOutput, kInPlace, kReplacedFile, kNewFile };

// The decision the rules give: a target file, or why there is none.
using Ruling = std::variant<std::string, const char*>;

// The file that OUTPUT names: "-", OUTPUT itself, or the kind's file in
// OUTPUT when OUTPUT is a folder or ends in "/".
Ruling TargetByTheRules(const std::string& output, SoundKind sound) {
  if (output == "-") return output;
  if (output.empty()) return "an empty OUTPUT";
  if (!output.ends_with('/') && !IsFolder(output)) return output;
  if (!IsFolder(output)) return "a folder that does not exist";
  return output + (output.ends_with('/') ? "" : "/") +
         (sound == SoundKind::kOpening ? "opening.dat" : "usersound.dat");
}

// The one kind of `target` by the rules, or why they refuse it.
std::variant<Kind, const char*> KindByTheRules(const std::string& target,
                                                const struct stat& input, bool overwrite) {
  if (target == "-") {
    struct stat output {};
    if (::fstat(STDOUT_FILENO, &output) == 0 && SameFile(output, input)) {
      return "standard output, which is the input";
    }
    return Kind::kStandardOutput;
  }
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0) {
    if (SameFile(status, input)) return "the input";
    if (S_ISDIR(status.st_mode)) return "a folder";
    if (S_ISBLK(status.st_mode)) return "a block device";
    if (!S_ISREG(status.st_mode)) return Kind::kInPlace;
    if (!overwrite) return "an existing file without -y";
    char* real = ::realpath(target.c_str(), nullptr);
    if (real == nullptr) return "an existing file without a path";
    const bool dat = EndsWithDat(real);
    std::free(real);
    if (!dat) return "an existing file not named NAME.dat";
    return Kind::kReplacedFile;
  }
  if (errno != ENOENT) return "a path that cannot be looked at";
  const std::string end = EndOfLinks(target);
  if (end.empty()) return "a loop of links";
  if (!EndsWithDat(target) || !EndsWithDat(end)) return "a new file not named NAME.dat";
  if (!IsFolder(FolderOf(end))) return "a new file in a folder that does not exist";
  return Kind::kNewFile;
}

// The writer's view of the target agrees with the decision's kind.
void CheckWriterAgrees(const std::string& target, Kind kind) {
  const os::ResolvedOutputPath resolved = os::ResolveOutputPath(target);
  switch (kind) {
    case Kind::kStandardOutput:
      FUZZ_CHECK(resolved.kind == os::OutputPathKind::kStandardOutput,
                 "the writer does not see standard output");
      return;
    case Kind::kInPlace:
      FUZZ_CHECK(resolved.kind == os::OutputPathKind::kSpecialFile,
                 "the writer does not see a special file");
      return;
    case Kind::kReplacedFile: {
      FUZZ_CHECK(resolved.kind == os::OutputPathKind::kOrdinaryFile,
                 "the writer does not see an ordinary file");
      struct stat named {};
      struct stat replaced {};
      FUZZ_CHECK(::stat(target.c_str(), &named) == 0 &&
                     ::lstat(resolved.path.c_str(), &replaced) == 0 && SameFile(named, replaced),
                 "the writer would replace another file than the one named");
      return;
    }
    case Kind::kNewFile: {
      FUZZ_CHECK(resolved.kind == os::OutputPathKind::kNothing, "the writer does not see a new file");
      const std::string end = EndOfLinks(target);
      struct stat ours {};
      struct stat writers {};
      FUZZ_CHECK(::stat(FolderOf(end).c_str(), &ours) == 0 &&
                     ::stat(os::FolderOf(resolved.path).c_str(), &writers) == 0 &&
                     SameFile(ours, writers) &&
                     end.substr(end.rfind('/') + 1) ==
                         resolved.path.substr(resolved.path.rfind('/') + 1),
                 "the writer would make the new file elsewhere than the links end");
      return;
    }
  }
}

std::string Describe(const std::variant<OutputTarget, UsageError>& decision) {
  if (const auto* target = std::get_if<OutputTarget>(&decision)) return "target " + target->path;
  return "usage error " + std::get<UsageError>(decision).message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Tree tree;
  static std::uint64_t runs = 0;
  if (size == 0) return 0;
  ConvertOptions options;
  options.overwrite = (data[0] & 1) != 0;
  options.kind = (data[0] & 2) != 0 ? SoundKind::kOpening : SoundKind::kUserSound;
  options.input = kInputs[(data[0] >> 2) % std::size(kInputs)];
  const std::string_view output(reinterpret_cast<const char*>(data) + 1, size - 1);
  options.output = output.substr(0, output.find('\0'));  // as an argument holds it

  const bool listed = runs++ % 16 == 0;
  const InTree inTree(tree);
  if (listed) {
    FUZZ_CHECK(ListTree(tree.folder.path().string()) == tree.listing,
               "the scratch tree changed in one of the last 16 runs");
  }
  struct stat input {};
  FUZZ_CHECK(options.input == "-" ? ::fstat(STDIN_FILENO, &input) == 0
                                  : ::stat(options.input.c_str(), &input) == 0,
             "the input is missing");

  const auto decision = DecideOperands(options);
  if (listed) {
    FUZZ_CHECK(ListTree(tree.folder.path().string()) == tree.listing,
               "the decision changed the scratch tree");
  }
  const Ruling named = TargetByTheRules(options.output, options.kind);
  const auto* file = std::get_if<std::string>(&named);
  const std::variant<Kind, const char*> ruled =
      file != nullptr ? KindByTheRules(*file, input, options.overwrite)
                      : std::variant<Kind, const char*>(std::get<const char*>(named));
  if (const auto* error = std::get_if<UsageError>(&decision)) {
    FUZZ_CHECK(!error->message.empty(), "a usage error without a message");
    FUZZ_CHECK(!std::holds_alternative<Kind>(ruled),
               ("an output that the rules take is refused: " + error->message).c_str());
  } else {
    const std::string& target = std::get<OutputTarget>(decision).path;
    const auto* refusal = std::get_if<const char*>(&ruled);
    FUZZ_CHECK(refusal == nullptr,
               ("an output that the rules refuse is taken: " + std::string(*refusal)).c_str());
    FUZZ_CHECK(target == *file, "the target is not the file that OUTPUT names");
    CheckWriterAgrees(target, std::get<Kind>(ruled));
  }
  FUZZ_CHECK(Describe(DecideOperands(options)) == Describe(decision),
             "the same OUTPUT is decided otherwise the second time");
  return 0;
}
