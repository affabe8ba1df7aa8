// What a device model asks of its sound files: the output sample rate, the
// most sample bytes that each kind of sound may hold, and whether the opening
// sound may be chosen at all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct ModelProfile {
  std::uint32_t sampleRate;    // Hz, of the 16-bit mono output
  std::int32_t userSoundLimit;  // bytes of sample data in "usersound.dat"
  std::int32_t openingLimit;    // bytes of sample data in "opening.dat"
  bool openingAllowed;
};

// The models whose sounds are written at 32 kHz.
inline constexpr std::array<std::string_view, 3> k32kModelNames{"KIRU413P", "KIRU513P",
                                                                 "KIRU513N"};

// The profile of a model name.  Exact, case-sensitive comparison: only the
// three 32 kHz models have a profile of their own, every other name (the
// empty one included) gets the 44.1 kHz profile.
ModelProfile LookupModelProfile(std::u16string_view modelName);

// The two sounds a device plays.
enum class SoundKind { kUserSound, kOpening };

// The most bytes of sample data that the file of `kind` holds for a model of
// `profile`: 30 s of the user sound, 10 s of the opening sound.
[[nodiscard]] std::size_t OutputByteLimit(const ModelProfile& profile, SoundKind kind);

// The file of `kind` on the card: "usersound.dat" or "opening.dat".
[[nodiscard]] std::string_view SoundFileName(SoundKind kind);
