// What a device model asks of its sound files: the output sample rate, the
// most sample bytes that each output kind may hold, and whether the opening
// sound may be chosen at all.
#pragma once

#include <cstdint>
#include <string_view>

struct ModelProfile {
  std::uint32_t sampleRate;    // Hz, of the 16-bit mono output
  std::int32_t userSoundLimit;  // bytes of sample data in "usersound.dat"
  std::int32_t openingLimit;    // bytes of sample data in "opening.dat"
  bool openingAllowed;
};

// The profile of a model name.  Exact, case-sensitive comparison: only the
// three 32 kHz models have a profile of their own, every other name (the
// empty one included) gets the 44.1 kHz profile.
ModelProfile LookupModelProfile(std::u16string_view modelName);
