/*
 * Finds whether a conversion's output reaches the same file as its input by comparing the device
 * and inode that stat, or fstat for a standard stream, reports for each. When either side cannot
 * be looked up, as with an output not yet created, there is no refusal.
 */
#include "convert/input_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace {

// The file that a path, or a standard stream's descriptor, reaches.
std::optional<struct stat> FileReached(const std::string& path, int descriptor = -1) {
  struct stat status {};
  const int result = descriptor >= 0 ? ::fstat(descriptor, &status)
                                     : ::stat(path.c_str(), &status);
  // Any stat failure, such as a missing file or a denied directory, counts as no file reached.
  if (result != 0) return std::nullopt;
  return status;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace

std::optional<std::string> WhyOutputIsInput(const std::filesystem::path& inputPath,
                                            bool standardInput,
                                            const std::filesystem::path& outputPath,
                                            bool standardOutput) {
  const std::string& input = inputPath.native();
  const std::string& output = outputPath.native();
  const std::optional<struct stat> inputFile = FileReached(input, standardInput ? STDIN_FILENO : -1);
  const std::optional<struct stat> outputFile =
      FileReached(output, standardOutput ? STDOUT_FILENO : -1);
  // Both numbers must match, because inode numbers repeat across devices.
  if (!inputFile || !outputFile || inputFile->st_dev != outputFile->st_dev ||
      inputFile->st_ino != outputFile->st_ino) {
    return std::nullopt;
  }
  // For example, output "a.wav" over input "a.wav" reads: the output 'a.wav' is the same file as
  // the input 'a.wav'; the input is never written over.
  return (standardOutput ? std::string("standard output") : "the output " + Quoted(output)) +
         " is the same file as " +
         (standardInput ? std::string("standard input") : "the input " + Quoted(input)) +
         "; the input is never written over";
}
