/*
 * Looks up one of two fixed profiles by model name, and gives each sound kind its byte limit and
 * its file name on the card.
 */
#include "audio/model_profile.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr ModelProfile k32kProfile{32000, 1920000, 640000, false};
constexpr ModelProfile k44kProfile{44100, 2646000, 882000, true};

// The names are ASCII, so each byte widens to the same code point.
bool SameName(std::u16string_view wide, std::string_view narrow) {
  // std::ranges::equal also compares lengths, so a name that only begins with a listed name does
  // not match.
  return std::ranges::equal(wide, narrow, [](char16_t w, char n) {
    return w == static_cast<unsigned char>(n);
  });
}

}  // namespace

ModelProfile LookupModelProfile(std::u16string_view modelName) {
  for (std::string_view name : k32kModelNames) {
    if (SameName(modelName, name)) return k32kProfile;
  }
  return k44kProfile;
}

std::size_t OutputByteLimit(const ModelProfile& profile, SoundKind kind) {
  return static_cast<std::size_t>(kind == SoundKind::kOpening ? profile.openingLimit
                                                               : profile.userSoundLimit);
}

std::string_view SoundFileName(SoundKind kind) {
  return kind == SoundKind::kOpening ? "opening.dat" : "usersound.dat";
}
