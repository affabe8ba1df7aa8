// The bars of a song from its beats: each starts on a downbeat, whichever
// beat the tracker began on, where it gained a beat midway, and where it
// counted eighth notes.
#include "suggest/bars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "support/made_song_features.h"

namespace suggest {
namespace {

struct BeatsCase {
  const char* name;
  double bpm;
  std::size_t firstBeat;  // the first beat the tracker gives
  double extraBeatAt;     // a beat it adds half a beat after this beat; < 0: none
  bool eighths;           // it gives every eighth note
};

void PrintTo(const BeatsCase& row, std::ostream* out) { *out << row.name; }

class BarsTest : public ::testing::TestWithParam<BeatsCase> {};

TEST_P(BarsTest, EachBarStartsOnADownbeat) {
  const BeatsCase& row = GetParam();
  const MadeSong song = MakeSongFeatures(
      row.bpm,
      {{kIntro, 4, 0.8, 0}, {kVerse, 8, 0.7, 0}, {kChorus, 8, 1.0, 0}, {kVerse, 8, 0.7, 0}});
  const double hopsPerBeat =
      song.beatSeconds * song.features.grid.sampleRate / song.features.grid.OnsetHop();
  const std::size_t songBeats = 28 * 4;
  std::vector<double> beats;
  for (std::size_t beat = row.firstBeat; beat < songBeats; ++beat) {
    beats.push_back(beat * hopsPerBeat);
    if (row.eighths || beat == row.extraBeatAt) beats.push_back((beat + 0.5) * hopsPerBeat);
  }
  const Bars bars = FindBars(song.features, beats);
  // All the whole bars after the first downbeat, but for one or two where
  // the added beat makes a bar of five.
  const std::size_t wholeBars = (songBeats - row.firstBeat) / 4 - 1;
  EXPECT_GE(bars.startHops.size() + 2, wholeBars);
  EXPECT_LE(bars.startHops.size(), wholeBars);
  for (const double start : bars.startHops) {
    const double beats = start / hopsPerBeat;
    EXPECT_NEAR(std::remainder(beats, 4.0), 0.0, 0.01) << "a bar starts on beat " << beats;
  }
}

INSTANTIATE_TEST_SUITE_P(Tracks, BarsTest,
                         ::testing::Values(BeatsCase{"FromTheFirstDownbeat", 120.0, 0, -1.0, false},
                                           BeatsCase{"FromTheSecondBeat", 100.0, 1, -1.0, false},
                                           BeatsCase{"ABeatGainedMidway", 132.0, 3, 50.0, false},
                                           BeatsCase{"EighthNotes", 76.0, 0, -1.0, true}),
                         [](const ::testing::TestParamInfo<BeatsCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace suggest
