#include "convert/input_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <utility>

#include "convert/route_choice.h"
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

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// ".mp3, .wav, .flac, ... or .wv": every extension that has a route.
std::string ExtensionsWithARoute() {
  std::string list = ".mp3, .wav";
  for (std::size_t i = 0; i < kDecodedExtensions.size(); ++i) {
    list += i + 1 < kDecodedExtensions.size() ? ", " : " or ";
    list += kDecodedExtensions[i];
  }
  return list;
}

}  // namespace

os::MessageDetail WhyNoRoute(const std::filesystem::path& inputPath) {
  std::u16string subject = os::PathToUtf16(inputPath.native());
  const std::optional<struct stat> input = FileReached(inputPath.native());
  if (!input) return os::SystemFailure(std::move(subject), {}, errno);
  const mode_t mode = input->st_mode;
  if (S_ISDIR(mode)) return os::SystemFailure(std::move(subject), {}, EISDIR);
  const auto what = [&subject](std::string reason) {
    return os::MessageDetail{.subject = std::move(subject), .reason = std::move(reason)};
  };
  if (S_ISCHR(mode)) return what("not a sound file but a character device");
  if (S_ISBLK(mode)) return what("not a sound file but a block device");
  if (S_ISSOCK(mode)) return what("not a sound file but a socket");
  return what("not a sound file by its extension (the extension decides the route: " +
              ExtensionsWithARoute() + ")");
}

std::optional<std::string> WhyOutputIsInput(const std::filesystem::path& inputPath,
                                            bool standardInput,
                                            const std::filesystem::path& outputPath,
                                            bool standardOutput) {
  const std::string& input = inputPath.native();
  const std::string& output = outputPath.native();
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
