// What an output path names, and so how the output is written there.
//
// Paths are byte strings (UTF-8 as far as they are text).  "-" is no file: it
// stands for the process's standard output.
#pragma once

#include <string>
#include <string_view>

namespace os {

inline constexpr std::string_view kStandardOutputPath = "-";

enum class OutputPathKind {
  kStandardOutput,  // "-": written in place
  kNothing,         // a new file: written beside, then renamed into place
  kOrdinaryFile,    // replaced whole by a file written beside it
  kSpecialFile,     // a FIFO, character device or socket: written in place
  kFolder,          // never written
  kBlockDevice,     // never written
  kUnreachable,     // the path cannot be looked at (see `error`)
};

struct ResolvedOutputPath {
  OutputPathKind kind = OutputPathKind::kUnreachable;
  // Where the content goes.  For a new or ordinary file reached through
  // symbolic links, the end of the chain, so that the file is written in its
  // own folder and the links stay links; else the path as given.
  std::string path;
  bool throughLink = false;  // the path given is a symbolic link
  int error = 0;             // errno, for kUnreachable
};

// Looks at `path` without changing anything.
ResolvedOutputPath ResolveOutputPath(const std::string& path);

// The folder that holds `path`'s last component: "." for a bare name.
std::string FolderOf(const std::string& path);

}  // namespace os
