/*
 * Wraps ICU for two text jobs: confusable skeletons through a spoof checker opened once, and case
 * mapping in the root locale. Both take UTF-16 and use ICU's two-call pattern: the first call
 * measures the result, and the second fills a buffer of exactly that size. Each ICU failure
 * becomes a string of the step's name and ICU's error name.
 */
#include "os/text/look_alike_text.h"

#include <unicode/uspoof.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <limits>

namespace os {
namespace {

// For example, "uspoof_open: U_MEMORY_ALLOCATION_ERROR".
std::string Why(const char* step, UErrorCode status) {
  return std::string(step) + ": " + u_errorName(status);
}

// ICU's texts are counted in int32_t.
bool FitsIcu(std::u16string_view text) {
  return text.size() <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
}

// U16_NEXT joins a surrogate pair into one code point. For example, u"a😀" is three units but gives
// two points.
std::u32string CodePoints(std::u16string_view text) {
  std::u32string points;
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 point;
    U16_NEXT(text.data(), i, length, point);
    points.push_back(static_cast<char32_t>(point));
  }
  return points;
}

// u_strToUpper or u_strToLower, in the root locale.
using CaseMapping = int32_t (*)(UChar* dest, int32_t destCapacity, const UChar* src,
                                int32_t srcLength, const char* locale, UErrorCode* status);

// `step` names the ICU call in failure texts. The empty locale string selects the root locale.
std::expected<std::u16string, std::string> InCase(CaseMapping map, const char* step,
                                                   std::u16string_view text) {
  if (!FitsIcu(text)) return std::unexpected(Why(step, U_BUFFER_OVERFLOW_ERROR));
  const auto length = static_cast<int32_t>(text.size());
  // The first call only measures.
  UErrorCode status = U_ZERO_ERROR;
  const int32_t needed = map(nullptr, 0, text.data(), length, "", &status);
  // During measuring, a buffer overflow is the expected answer; any other failure is real.
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
    return std::unexpected(Why(step, status));
  }
  // The result may be longer than the text. For example, "ß" in upper case becomes "SS", one unit
  // giving two.
  std::u16string mapped(static_cast<std::size_t>(needed), u'\0');
  status = U_ZERO_ERROR;
  map(mapped.data(), needed, text.data(), length, "", &status);
  if (U_FAILURE(status)) return std::unexpected(Why(step, status));
  return mapped;
}

}  // namespace

void LookAlikeText::CheckerCloser::operator()(USpoofChecker* checker) const {
  uspoof_close(checker);
}

std::expected<LookAlikeText, std::string> LookAlikeText::Open() {
  UErrorCode status = U_ZERO_ERROR;
  USpoofChecker* checker = uspoof_open(&status);
  if (U_FAILURE(status)) {
    // A checker handed back together with a failure is closed here, since no LookAlikeText takes
    // ownership of it.
    if (checker != nullptr) uspoof_close(checker);
    return std::unexpected(Why("uspoof_open", status));
  }
  return LookAlikeText(checker);
}

std::expected<std::u32string, std::string> LookAlikeText::Skeleton(
    std::u16string_view text) const {
  // Text longer than ICU's int32_t lengths is refused before any cast could wrap.
  if (!FitsIcu(text)) return std::unexpected(Why("uspoof_getSkeleton", U_BUFFER_OVERFLOW_ERROR));
  const auto length = static_cast<int32_t>(text.size());
  // The first call only measures.
  UErrorCode status = U_ZERO_ERROR;
  const int32_t needed = uspoof_getSkeleton(checker_.get(), 0, text.data(), length, nullptr, 0,
                                            &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
    return std::unexpected(Why("uspoof_getSkeleton", status));
  }
  // ICU takes no buffer of no room.
  if (needed == 0) return std::u32string();
  std::u16string skeleton(static_cast<std::size_t>(needed), u'\0');
  status = U_ZERO_ERROR;
  uspoof_getSkeleton(checker_.get(), 0, text.data(), length, skeleton.data(), needed, &status);
  if (U_FAILURE(status)) return std::unexpected(Why("uspoof_getSkeleton", status));
  // ICU gives UTF-16; the result is split into code points for comparing.
  return CodePoints(skeleton);
}

std::expected<std::u16string, std::string> UpperCase(std::u16string_view text) {
  return InCase(u_strToUpper, "u_strToUpper", text);
}

std::expected<std::u16string, std::string> LowerCase(std::u16string_view text) {
  return InCase(u_strToLower, "u_strToLower", text);
}

}  // namespace os
