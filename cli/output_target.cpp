/*
 * Turns OUTPUT into the file to write, or into a usage error, before any conversion starts.
 * DecideOutputTarget handles "-", the empty string and folders itself, then passes one file path
 * to DecideFile. DecideFile asks os::ResolveOutputPath what that path leads to and chooses by its
 * kind. For a folder, the sound kind's file name is appended, and that file goes through the same
 * checks as one the user named, except that it need not end in .dat when it does not exist yet.
 */
#include "cli/output_target.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "os/files/output_path.h"

namespace {

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Compares the last four characters and lowers only ASCII letters, so "SONG.DAT" passes, while
// "x.dat.bak" and "dat" (shorter than four) do not.
bool EndsWithDat(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ending = path.substr(path.size() - 4);
  for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ending == ".dat";
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The checks on the file that will be written.
std::variant<OutputTarget, UsageError> DecideFile(const std::string& file, bool overwrite,
                                                 bool namedByUser) {
  const os::ResolvedOutputPath resolved = os::ResolveOutputPath(file);
  switch (resolved.kind) {
    case os::OutputPathKind::kNothing: {
      // A dangling link makes the file it names: that name is the new file's.
      if (resolved.throughLink && !EndsWithDat(resolved.path)) {
        return UsageError{Quoted(file) + " is a symbolic link to " + Quoted(resolved.path) +
                          ", which does not exist; a new output file must be named NAME.dat"};
      }
      // Only a name the user typed must end in .dat here; the folder's own file (namedByUser
      // false) is not checked at this point.
      if (namedByUser && !EndsWithDat(file)) {
        return UsageError{Quoted(file) + " does not exist; a new output file must be named "
                          "NAME.dat, and a folder must exist (or end OUTPUT in '/' to say it is one)"};
      }
      // The folder comes from the resolved path, so for a dangling link it is the folder at the
      // end of the chain that must exist.
      const std::string folder = os::FolderOf(resolved.path);
      if (!IsFolder(folder)) {
        return UsageError{"the folder " + Quoted(folder) + " of " + Quoted(file) + " does not exist"};
      }
      return OutputTarget{file};
    }
    case os::OutputPathKind::kOrdinaryFile:
      // Even with -y: a file of another name is far more likely a song or a
      // document named by a slip (operands swapped or mistyped) than a sound.
      if (!EndsWithDat(resolved.path)) {
        // When a link led somewhere else, the message names both the link and the file it leads
        // to.
        const std::string named =
            resolved.path == file ? Quoted(file)
                                  : Quoted(file) + " leads to " + Quoted(resolved.path) + ", which";
        return UsageError{named + " exists and is not named NAME.dat; only a .dat file is "
                                  "replaced, even with -y"};
      }
      // The .dat check comes before this one, so -y never replaces a file of any other name.
      if (!overwrite) return UsageError{Quoted(file) + " exists; use -y to replace it"};
      return OutputTarget{file};
    // Nothing is replaced in a FIFO, character device or socket, so no -y is asked for.
    case os::OutputPathKind::kSpecialFile:
      return OutputTarget{file};
    case os::OutputPathKind::kFolder:
      return UsageError{Quoted(file) + " is a folder"};
    case os::OutputPathKind::kBlockDevice:
      return UsageError{Quoted(file) + " is a block device; sound files are not written onto devices"};
    case os::OutputPathKind::kStandardOutput:
      return OutputTarget{file};
    // kUnreachable falls through to the end, where the error number kept by the resolution gives
    // the message, such as "'x/y.dat': Permission denied".
    case os::OutputPathKind::kUnreachable:
      break;
  }
  return UsageError{Quoted(file) + ": " + std::strerror(resolved.error)};
}

}  // namespace

std::variant<OutputTarget, UsageError> DecideOutputTarget(const std::string& output,
                                                          SoundKind kind, bool overwrite) {
  // "-" is taken as standard output before any file check, so a file named "-" is never looked at
  // here.
  if (output == os::kStandardOutputPath) return OutputTarget{output};
  if (output.empty()) return UsageError{"OUTPUT is empty"};
  // A trailing "/" marks a folder even when none exists, so a missing folder is reported instead
  // of being taken as a file name.
  if (output.ends_with('/') || IsFolder(output)) {
    struct stat status {};
    // ENOTDIR means a component of the path is a file, as in "song.mp3/". The status then stays
    // zeroed and the next check reports that it is not a folder; any other failure counts as a
    // missing folder.
    if (::stat(output.c_str(), &status) != 0 && errno != ENOTDIR) {
      return UsageError{"the output folder " + Quoted(output) + " does not exist"};
    }
    if (!S_ISDIR(status.st_mode)) return UsageError{Quoted(output) + " is not a folder"};
    // "out/" and "out" both give "out/" followed by the kind's file name.
    const std::string separator = output.ends_with('/') ? "" : "/";
    return DecideFile(output + separator + std::string(SoundFileName(kind)),
                      overwrite, false);
  }
  return DecideFile(output, overwrite, true);
}
