// Small text helpers on paths (the file system's bytes), shared by the
// dialog and the command-line converter.
#pragma once

#include <string>
#include <string_view>

// The extension of a path, dot included: from the last "." of the last path
// component ("/" separates components) to the end.  Empty when the last
// component has no dot.
std::string GetPathExtension(std::string_view path);

// True when `pattern` occurs anywhere in `text`, ASCII letters compared
// without regard to case (the patterns used are ASCII).
bool ContainsIgnoringCase(std::string_view text, std::string_view pattern);
