// Song features made by hand, as the excerpt analyser would make them of
// a song in 4/4 at a steady tempo: one chord a bar from its section's loop
// of four, a melody note on each beat, a drum onset on each beat (the
// downbeat strongest) and on each off-beat, and each section as loud as
// its gain.  44.1 kHz; the song starts on a downbeat.
//
//   const MadeSong song = MakeSongFeatures(120.0, {{kVerse, 8}, {kChorus, 8}});
//   song.features  // for suggest::SuggestExcerpt()
//   song.SectionStartSeconds(1)
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "suggest/song_features.h"

// A chord: its root's pitch class (0 = C) and whether it is minor.
struct MadeChord {
  int root = 0;
  bool minor = false;
  friend bool operator==(const MadeChord&, const MadeChord&) = default;
};
using MadeLoop = std::array<MadeChord, 4>;

// Loops of four chords in C, as pop songs use them.
inline constexpr MadeLoop kVerse{{{0, false}, {9, true}, {2, true}, {7, false}}};   // C Am Dm G
inline constexpr MadeLoop kChorus{{{5, false}, {7, false}, {4, true}, {9, true}}};  // F G Em Am
inline constexpr MadeLoop kBridge{{{10, false}, {5, false}, {8, false}, {7, false}}};
inline constexpr MadeLoop kIntro{{{0, false}, {0, false}, {5, false}, {5, false}}};

struct MadeSection {
  MadeLoop loop;
  int bars = 8;
  double gain = 1.0;  // of the amplitude
  int transpose = 0;  // semitones
};

struct MadeSong {
  suggest::SongFeatures features;
  std::vector<MadeSection> sections;
  double beatSeconds = 0.0;

  [[nodiscard]] double SectionStartSeconds(std::size_t section) const {
    int bars = 0;
    for (std::size_t i = 0; i < section; ++i) bars += sections[i].bars;
    return bars * 4 * beatSeconds;
  }
};

inline MadeSong MakeSongFeatures(double bpm, std::vector<MadeSection> sections,
                                 std::uint32_t seed = 1) {
  constexpr std::uint32_t kRate = 44100;
  MadeSong song{.features = {}, .sections = std::move(sections), .beatSeconds = 60.0 / bpm};
  suggest::SongFeatures& features = song.features;
  features.grid = suggest::GridFor(kRate);
  const double chromaHopSeconds = static_cast<double>(features.grid.ChromaHop()) / kRate;
  const double onsetHopSeconds = static_cast<double>(features.grid.OnsetHop()) / kRate;
  // Each beat: its section, chord and melody note.
  struct Beat {
    const MadeSection* section;
    MadeChord chord;
    int melody;
  };
  std::mt19937 random(seed);
  std::vector<Beat> beats;
  for (const MadeSection& section : song.sections) {
    for (int bar = 0; bar < section.bars; ++bar) {
      const MadeChord chord = section.loop[static_cast<std::size_t>(bar) % 4];
      for (int beat = 0; beat < 4; ++beat) {
        const int tone = std::array{0, chord.minor ? 3 : 4, 7}[random() % 3];
        beats.push_back({&section, chord, chord.root + tone});
      }
    }
  }
  const double seconds = static_cast<double>(beats.size()) * song.beatSeconds;
  const auto beatAt = [&](double time) {
    return std::min(beats.size() - 1, static_cast<std::size_t>(time / song.beatSeconds));
  };
  for (double time = 0.0; time + chromaHopSeconds <= seconds; time += chromaHopSeconds) {
    const double middle = time + chromaHopSeconds / 2.0;
    const Beat& beat = beats[beatAt(middle)];
    const int shift = beat.section->transpose;
    suggest::Chroma chroma{};
    for (const int tone : {0, beat.chord.minor ? 3 : 4, 7}) {
      chroma[static_cast<std::size_t>((beat.chord.root + tone + shift) % 12)] += 1.0f;
    }
    chroma[static_cast<std::size_t>((beat.melody + shift) % 12)] += 0.5f;
    const double gain = beat.section->gain;
    for (float& value : chroma) value *= static_cast<float>(gain);
    features.chroma.push_back(chroma);
    // A chord's attack is loudest on the downbeat and fades over the bar.
    const double inBar = std::fmod(middle, 4.0 * song.beatSeconds) / (4.0 * song.beatSeconds);
    features.energy.push_back(static_cast<float>(0.01 * gain * gain * std::exp(-inBar)));
  }
  for (double time = 0.0; time + onsetHopSeconds <= seconds; time += onsetHopSeconds) {
    const double eighth = song.beatSeconds / 2.0;
    const double sinceEighth = std::fmod(time, eighth);
    float flux = 0.02f;
    if (sinceEighth < onsetHopSeconds) {
      const auto eighths = static_cast<long>(std::floor(time / eighth + 1e-9));
      flux = eighths % 8 == 0 ? 1.5f : eighths % 2 == 0 ? 1.0f : 0.4f;
    }
    features.flux.push_back(flux * static_cast<float>(beats[beatAt(time)].section->gain));
  }
  features.frames = static_cast<std::uint64_t>(seconds * kRate);
  features.firstSound = 0;
  return song;
}
