#include "convert/input_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/files/output_path.h"
#include "os/message_boxes/message_detail.h"
#include "os/text/text_encoding.h"

namespace {

// The file that a path, or a standard stream's descriptor, reaches.
std::optional<struct stat> FileReached(const std::string& path, int descriptor = -1) {
  struct stat status {};
  const int result = descriptor >= 0 ? ::fstat(descriptor, &status)
                                     : ::stat(path.c_str(), &status);
  if (result != 0) return std::nullopt;
  return status;
}

// The bytes of a path: the file system's form where it has one.
std::string Bytes(const std::u16string& path) {
  return os::Utf16ToPath(path).value_or(os::Utf16ToUtf8(path));
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

std::string WhyNoRoute(const std::u16string& inputPath) {
  const std::optional<struct stat> input = FileReached(Bytes(inputPath));
  if (!input) return os::ErrnoText(errno);
  const mode_t mode = input->st_mode;
  if (S_ISDIR(mode)) return os::ErrnoText(EISDIR);
  if (S_ISCHR(mode)) return "not a sound file but a character device";
  if (S_ISBLK(mode)) return "not a sound file but a block device";
  if (S_ISSOCK(mode)) return "not a sound file but a socket";
  return "not an MP3 or WAV file (the extension decides the route)";
}

std::optional<std::string> WhyOutputIsInput(const std::u16string& inputPath, bool standardInput,
                                            const std::u16string& outputPath) {
  const std::string input = Bytes(inputPath);
  const std::string output = Bytes(outputPath);
  const bool standardOutput = output == os::kStandardOutputPath;
  const std::optional<struct stat> inputFile = FileReached(input, standardInput ? STDIN_FILENO : -1);
  const std::optional<struct stat> outputFile =
      FileReached(output, standardOutput ? STDOUT_FILENO : -1);
  if (!inputFile || !outputFile || inputFile->st_dev != outputFile->st_dev ||
      inputFile->st_ino != outputFile->st_ino) {
    return std::nullopt;
  }
  return (standardOutput ? std::string("standard output") : "the output " + Quoted(output)) +
         " is the same file as " +
         (standardInput ? std::string("standard input") : "the input " + Quoted(input)) +
         "; the input is never written over";
}
