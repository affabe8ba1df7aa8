#include "cli/model_name_check.h"

#include <algorithm>
#include <array>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>

#include "audio/model_profile.h"
#include "os/text/look_alike_text.h"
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
// forms (an input method's) as ASCII.  Letter case stays, since a small L
// looks like a capital I and a small I does not.
std::u16string Compact(std::u16string_view name) {
  std::u16string compact;
  for (char16_t c : name) {
    if (IsSpace(c)) continue;
    if (c >= u'\uFF01' && c <= u'\uFF5E') c = static_cast<char16_t>(c - 0xFEE0);
    compact.push_back(c);
  }
  return compact;
}

bool InBuiltInList(std::u16string_view name) {
  return !name.empty() && std::ranges::find(kBuiltInModelList, name) != kBuiltInModelList.end();
}

// How many edits turn `a` into `b`: 0, 1 (two adjacent characters swapped,
// or one dropped, added or replaced), or 2 for more.
int EditsApart(std::u32string_view a, std::u32string_view b) {
  if (a == b) return 0;
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return 2;
  const std::size_t i =
      static_cast<std::size_t>(std::ranges::mismatch(a, b).in1 - a.begin());
  if (a.size() < b.size()) return a.substr(i) == b.substr(i + 1) ? 1 : 2;
  if (a.substr(i + 1) == b.substr(i + 1)) return 1;
  const bool swapped = i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
                       a.substr(i + 2) == b.substr(i + 2);
  return swapped ? 1 : 2;
}

// The skeletons of `text` as written, in upper case and in lower case: a
// name and a model's are compared in the same case.
std::expected<std::array<std::u32string, 3>, std::string> SkeletonsInEachCase(
    const os::LookAlikeText& lookAlike, std::u16string_view text) {
  const auto upper = os::UpperCase(text);
  if (!upper) return std::unexpected(upper.error());
  const auto lower = os::LowerCase(text);
  if (!lower) return std::unexpected(lower.error());
  std::array<std::u32string, 3> skeletons;
  const std::array<std::u16string_view, 3> forms{text, *upper, *lower};
  for (std::size_t i = 0; i < forms.size(); ++i) {
    auto skeleton = lookAlike.Skeleton(forms[i]);
    if (!skeleton) return std::unexpected(skeleton.error());
    skeletons[i] = std::move(*skeleton);
  }
  return skeletons;
}

// The 32 kHz model that `compact` looks like: the first in the list whose
// skeleton is its own, else the first one edit away; none when none is.
std::expected<std::optional<std::string_view>, std::string> LookAlike32kModel(
    std::u16string_view compact) {
  const auto lookAlike = os::LookAlikeText::Open();
  if (!lookAlike) return std::unexpected(lookAlike.error());
  const auto name = SkeletonsInEachCase(*lookAlike, compact);
  if (!name) return std::unexpected(name.error());
  std::optional<std::string_view> oneEditAway;
  for (std::string_view model : k32kModelNames) {
    const auto skeletons = SkeletonsInEachCase(*lookAlike, os::Utf8ToUtf16(model));
    if (!skeletons) return std::unexpected(skeletons.error());
    int edits = 2;
    for (std::size_t i = 0; i < skeletons->size(); ++i) {
      edits = std::min(edits, EditsApart((*name)[i], (*skeletons)[i]));
    }
    if (edits == 0) return model;
    if (edits == 1 && !oneEditAway) oneEditAway = model;
  }
  return oneEditAway;
}

}  // namespace

std::variant<AcceptedModelName, UsageError, ModelNameNotChecked> CheckModelName(
    const std::string& model) {
  const std::u16string name = os::Utf8ToUtf16(model);
  const std::u16string compact = Compact(name);
  if (compact.empty()) return UsageError{"the model name is empty"};
  const ModelProfile profile = LookupModelProfile(name);
  if (profile.sampleRate == k32kRate || InBuiltInList(name)) {
    return AcceptedModelName{.profile = profile, .note = {}};
  }
  const auto lookAlike = LookAlike32kModel(compact);
  if (!lookAlike) {
    return ModelNameNotChecked{"the model name '" + model +
                               "' could not be compared with the 32 kHz models: " +
                               lookAlike.error()};
  }
  if (*lookAlike) {
    return UsageError{"unknown model '" + model + "' (did you mean " + std::string(**lookAlike) +
                      "?)"};
  }
  return AcceptedModelName{.profile = profile,
                           .note = "sonvexa-convert: '" + model +
                                   "' is not in the built-in model list; it is written at "
                                   "44100 Hz, as for その他製品"};
}
