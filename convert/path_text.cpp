/*
 * Finds a UTF-16 path's extension and searches text for a pattern without regard to case. Only a
 * to z are folded, so all other characters compare exactly.
 */
#include "convert/path_text.h"

#include <algorithm>

namespace {

char16_t FoldCase(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

}  // namespace

std::u16string GetPathExtension(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'/');
  const std::size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  // A dot before the last slash belongs to a directory, as in "a.d/file", so the path has no
  // extension.
  if (slash != std::u16string_view::npos && dot < slash) return {};
  return std::u16string(path.substr(dot));
}

bool ContainsIgnoringCase(std::u16string_view text, std::u16string_view pattern) {
  // The iterator form: clang 14 cannot compile libstdc++ 12's ranges::search.
  const auto found = std::search(text.begin(), text.end(), pattern.begin(), pattern.end(),
                                 [](char16_t a, char16_t b) { return FoldCase(a) == FoldCase(b); });
  return pattern.empty() || found != text.end();
}
