/*
 * Path text helpers: the extension after the last dot of the last component, and a substring
 * search that compares ASCII letters as upper case.
 */
#include "reading/path_text.h"

#include <algorithm>

namespace {

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string GetPathExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  // A dot before the last slash belongs to a directory: "a.b/c" has no extension.
  if (slash != std::string_view::npos && dot < slash) return {};
  return std::string(path.substr(dot));
}

bool ContainsIgnoringCase(std::string_view text, std::string_view pattern) {
  // The iterator form: clang 14 cannot compile libstdc++ 12's ranges::search.
  const auto found = std::search(text.begin(), text.end(), pattern.begin(), pattern.end(),
                                 [](char a, char b) { return FoldCase(a) == FoldCase(b); });
  // An empty pattern counts as found even in empty text, where search returns end.
  return pattern.empty() || found != text.end();
}
