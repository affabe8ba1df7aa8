// What the excerpt suggestion keeps of a song: a few numbers for each short
// stretch of its mono mix, never the samples, so that an hour of music takes
// a few MiB.
//
// The stretches (hops) lie on a grid from the song's first frame: hop k
// covers frames [k * hop, (k + 1) * hop), and its figures describe it.
// Frames are per channel, at the song's sample rate.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace suggest {

inline constexpr std::size_t kPitchClasses = 12;  // C, C#, ..., B
using Chroma = std::array<float, kPitchClasses>;

// The analysis grid at one sample rate.  The mono mix is first brought
// near 5.5 kHz, enough for chroma and onsets, by averaging `decimation`
// frames; two spectra are then made of it, each of windows that follow one
// another: one of about 93 ms (some 10 Hz between bins, as chroma needs),
// and one of about 12 ms for the onsets that the beat tracker follows: the
// hop of aubio's own tempo object at 44.1 kHz (512 frames), for which its
// tracker's tempo preference is made (at twice the hop it takes most songs
// above 105 BPM at half their tempo, and its beat period, a whole number of
// hops, drifts by up to 3 %).
struct AnalysisGrid {
  std::uint32_t sampleRate = 0;
  std::uint32_t decimation = 1;      // frames averaged into one analysed sample
  std::uint32_t chromaWindow = 0;    // analysed samples, a power of two
  std::uint32_t onsetWindow = 0;     // analysed samples, a power of two
  // Frames of the song from one figure to the next.
  [[nodiscard]] std::uint64_t ChromaHop() const {
    return std::uint64_t{chromaWindow} * decimation;
  }
  [[nodiscard]] std::uint64_t OnsetHop() const { return std::uint64_t{onsetWindow} * decimation; }
};

[[nodiscard]] AnalysisGrid GridFor(std::uint32_t sampleRate);

struct SongFeatures {
  AnalysisGrid grid;
  // One entry per chroma hop (grid.ChromaHop() frames), from the song's
  // start.
  std::vector<Chroma> chroma;  // the window's magnitude folded onto pitch classes
  std::vector<float> energy;   // the hop's mean square, full scale 1.0
  // One entry per onset hop (grid.OnsetHop() frames): spectral flux, how
  // much the hop's spectrum grew over the hop's before.
  std::vector<float> flux;
  std::uint64_t frames = 0;    // the song's length, whole hops or not
  // The first frame whose sample reaches the sound threshold; unset: none does.
  std::optional<std::uint64_t> firstSound;
};

// A sample this loud (-50 dBFS) or louder is sound; below, it may be silence.
inline constexpr float kSoundThreshold = 0.00316f;

}  // namespace suggest
