// The excerpt suggestion on songs whose structure is known: it starts on
// the first bar of a chorus, whatever comes before it (the same verse
// before every chorus, a chorus right after the intro, a bridge), however
// often a chorus's chord loop repeats inside it, and when the last chorus
// is sung higher.
#include "suggest/excerpt_suggestion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "support/made_song_features.h"

namespace suggest {
namespace {

struct SongCase {
  const char* name;
  double bpm;
  std::vector<MadeSection> sections;
};

void PrintTo(const SongCase& row, std::ostream* out) { *out << row.name; }

class ChorusTest : public ::testing::TestWithParam<SongCase> {};

TEST_P(ChorusTest, StartsOnTheFirstBarOfAChorus) {
  const SongCase& row = GetParam();
  const MadeSong song = MakeSongFeatures(row.bpm, row.sections);
  const ExcerptSuggestion suggestion = SuggestExcerpt(song.features, 30.0);
  ASSERT_EQ(suggestion.kind, SuggestionKind::kChorus);
  std::vector<double> choruses;
  std::string starts;
  for (std::size_t section = 0; section < row.sections.size(); ++section) {
    if (row.sections[section].loop != kChorus) continue;
    choruses.push_back(song.SectionStartSeconds(section));
    starts += std::to_string(choruses.back()) + " ";
  }
  const bool onAChorus = std::any_of(choruses.begin(), choruses.end(), [&](double start) {
    return std::fabs(suggestion.startSeconds - start) < song.beatSeconds / 2.0;
  });
  EXPECT_TRUE(onAChorus) << "suggested " << suggestion.startSeconds << " s; choruses at " << starts;
  EXPECT_GE(suggestion.timesHeard, 2u);
}

// Verses quieter than choruses, as in pop; a bridge quieter still.
MadeSection Verse(int bars) { return {kVerse, bars, 0.7, 0}; }
MadeSection Chorus(int bars, int transpose = 0) { return {kChorus, bars, 1.0, transpose}; }
MadeSection Bridge(int bars) { return {kBridge, bars, 0.6, 0}; }
MadeSection Intro(int bars) { return {kIntro, bars, 0.8, 0}; }

INSTANTIATE_TEST_SUITE_P(
    Songs, ChorusTest,
    ::testing::Values(
        // Each chorus after the same verse, the verse as long as the chorus:
        // verse and chorus repeat together, and the 4-bar loop four times
        // in each 16-bar section.
        SongCase{"VerseChorusTwiceThenBridge",
                 118.0,
                 {Intro(4), Verse(16), Chorus(16), Verse(16), Chorus(16), Bridge(8), Chorus(16)}},
        SongCase{"ChorusRightAfterTheIntro",
                 96.0,
                 {Intro(2), Chorus(8), Verse(8), Chorus(8), Verse(8), Chorus(8), Intro(4)}},
        SongCase{"LastChorusTwoStepsHigherAndTwiceAsLong",
                 140.0,
                 {Intro(8), Verse(8), Chorus(8), Verse(8), Chorus(8), Chorus(16, 2)}},
        // As often as the verse: the louder one is the chorus.
        SongCase{"ChorusAsOftenAsTheVerse",
                 75.0,
                 {Intro(4), Verse(8), Chorus(8), Bridge(8), Verse(8), Chorus(8)}},
        SongCase{"TwoVersesBeforeTheFirstChorus",
                 158.0,
                 {Intro(4), Verse(12), Verse(12), Chorus(12), Verse(12), Chorus(12), Bridge(12),
                  Chorus(12), Chorus(12)}}),
    [](const ::testing::TestParamInfo<SongCase>& info) { return info.param.name; });

}  // namespace
}  // namespace suggest
