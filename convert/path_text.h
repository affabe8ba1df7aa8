// Small text helpers on UTF-16 paths, shared by the dialog and the
// command-line converter.
#pragma once

#include <string>
#include <string_view>

// The extension of a path, dot included: from the last "." of the last path
// component ("/" separates components) to the end.  Empty when the last
// component has no dot.
std::u16string GetPathExtension(std::u16string_view path);

// True when `pattern` occurs anywhere in `text`, letters compared without
// regard to case (ASCII letters; the patterns used are ASCII).
bool ContainsIgnoringCase(std::u16string_view text, std::u16string_view pattern);
