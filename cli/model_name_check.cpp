#include "cli/model_name_check.h"

#include <algorithm>

#include "audio/model_profile.h"
#include "os/text/text_encoding.h"
#include "productlist/model_list.h"

namespace {

constexpr std::uint32_t k32kRate = 32000;

// Unicode's white space, and the invisible spaces that a name copied from a
// web page may carry.
bool IsSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r') || c == u'\u0085' || c == u'\u00A0' ||
         c == u'\u1680' || (c >= u'\u2000' && c <= u'\u200B') || c == u'\u2028' ||
         c == u'\u2029' || c == u'\u202F' || c == u'\u205F' || c == u'\u2060' ||
         c == u'\u3000' || c == u'\uFEFF';
}

// The name as a model's name is written: without any white space, full-width
// forms (an input method's) as ASCII, letters upper case.  Names that differ
// only in these look the same to the user.
std::u16string Folded(std::u16string_view name) {
  std::u16string folded;
  for (char16_t c : name) {
    if (IsSpace(c)) continue;
    if (c >= u'\uFF01' && c <= u'\uFF5E') c = static_cast<char16_t>(c - 0xFEE0);
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    folded.push_back(c);
  }
  return folded;
}

bool InBuiltInList(std::u16string_view name) {
  return !name.empty() && std::ranges::find(kBuiltInModelList, name) != kBuiltInModelList.end();
}

}  // namespace

std::variant<AcceptedModelName, UsageError> CheckModelName(const std::string& model) {
  const std::u16string name = os::Utf8ToUtf16(model);
  const std::u16string folded = Folded(name);
  if (folded.empty()) return UsageError{"the model name is empty"};
  const ModelProfile profile = LookupModelProfile(name);
  if (profile.sampleRate == k32kRate || InBuiltInList(name)) {
    return AcceptedModelName{.profile = profile, .note = {}};
  }
  if (LookupModelProfile(folded).sampleRate == k32kRate) {
    return UsageError{"unknown model '" + model + "' (did you mean " +
                      os::Utf16ToUtf8(folded) + "?)"};
  }
  return AcceptedModelName{.profile = profile,
                           .note = "sonvexa-convert: '" + model +
                                   "' is not in the built-in model list; it is written at "
                                   "44100 Hz, as for その他製品"};
}
