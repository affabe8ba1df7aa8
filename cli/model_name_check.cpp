#include "cli/model_name_check.h"

#include <algorithm>

#include "audio/model_profile.h"
#include "os/text/text_encoding.h"
#include "productlist/model_list.h"

namespace {

constexpr std::uint32_t k32kRate = 32000;

bool IsWhiteSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r') || c == u'\u00A0' || c == u'\u3000';
}

// The name as a model's name is written: without white space around it,
// full-width letters and digits (an input method's) as ASCII, letters upper
// case.
std::u16string Normalized(std::u16string_view name) {
  while (!name.empty() && IsWhiteSpace(name.front())) name.remove_prefix(1);
  while (!name.empty() && IsWhiteSpace(name.back())) name.remove_suffix(1);
  std::u16string normalized(name);
  for (char16_t& c : normalized) {
    if (c >= u'\uFF01' && c <= u'\uFF5E') c = static_cast<char16_t>(c - 0xFEE0);
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return normalized;
}

bool InBuiltInList(std::u16string_view name) {
  return !name.empty() && std::ranges::find(kBuiltInModelList, name) != kBuiltInModelList.end();
}

}  // namespace

std::variant<AcceptedModelName, UsageError> CheckModelName(const std::string& model) {
  const std::u16string name = os::Utf8ToUtf16(model);
  const std::u16string normalized = Normalized(name);
  if (normalized.empty()) return UsageError{"the model name is empty"};
  if (LookupModelProfile(name).sampleRate == k32kRate || InBuiltInList(name)) {
    return AcceptedModelName{};
  }
  if (LookupModelProfile(normalized).sampleRate == k32kRate) {
    return UsageError{"unknown model '" + model + "' (did you mean " +
                      os::Utf16ToUtf8(normalized) + "?)"};
  }
  return AcceptedModelName{"sonvexa-convert: '" + model +
                           "' is not in the built-in model list; it is written at "
                           "44100 Hz, as for その他製品"};
}
