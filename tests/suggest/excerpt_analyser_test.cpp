// The excerpt suggestion's analyser: a song read in pieces, joined, gives
// the very features of one reading; and the songs that give no chorus say
// why, starting at their first sound.
#include "suggest/excerpt_analyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "suggest/excerpt_suggestion.h"

namespace suggest {
namespace {

// A minute of chords and clicks at 120 BPM, with `leadIn` seconds of silence.
std::vector<float> Music(std::uint32_t rate, double seconds, double leadIn = 0.0) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * rate), 0.0f);
  const double roots[] = {261.6, 220.0, 293.7, 196.0};
  for (std::size_t i = static_cast<std::size_t>(leadIn * rate); i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / rate - leadIn;
    const double root = roots[static_cast<std::size_t>(t / 2.0) % 4];
    const double beat = std::fmod(t, 0.5);
    samples[i] = static_cast<float>(
        0.2 * std::sin(2 * std::numbers::pi * root * t) +
        0.1 * std::sin(2 * std::numbers::pi * root * 1.25 * t) +
        0.3 * std::exp(-beat * 40.0) * std::sin(2 * std::numbers::pi * 60.0 * beat));
  }
  return samples;
}

SongFeatures ReadWhole(std::span<const float> samples, std::uint32_t rate, std::size_t block) {
  ExcerptAnalyser analyser(rate);
  for (std::size_t at = 0; at < samples.size(); at += block) {
    analyser.Add(samples.subspan(at, std::min(block, samples.size() - at)));
  }
  return std::move(analyser).Features();
}

void ExpectSameFeatures(const SongFeatures& expected, const SongFeatures& actual) {
  EXPECT_EQ(expected.frames, actual.frames);
  EXPECT_EQ(expected.firstSound, actual.firstSound);
  ASSERT_EQ(expected.chroma.size(), actual.chroma.size());
  ASSERT_EQ(expected.flux.size(), actual.flux.size());
  EXPECT_EQ(expected.chroma, actual.chroma);
  EXPECT_EQ(expected.energy, actual.energy);
  EXPECT_EQ(expected.flux, actual.flux);
}

struct CutCase {
  const char* name;
  std::uint32_t rate;
  std::vector<std::size_t> cuts;  // frames where a new piece starts
};

class PiecesTest : public ::testing::TestWithParam<CutCase> {};

// Each piece on an analyser of its own, joined in order: the features of
// one reading, bit for bit, wherever the cuts fall (inside a hop, on one,
// a piece shorter than a window).
TEST_P(PiecesTest, JoinedPiecesGiveOneReadingsFeatures) {
  const CutCase& row = GetParam();
  const std::vector<float> song = Music(row.rate, 20.0, 0.3);
  const SongFeatures whole = ReadWhole(song, row.rate, 4096);
  std::vector<std::size_t> starts{0};
  starts.insert(starts.end(), row.cuts.begin(), row.cuts.end());
  std::vector<ExcerptAnalyser> pieces;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : song.size();
    ExcerptAnalyser& piece = pieces.emplace_back(row.rate, starts[i]);
    for (std::size_t at = starts[i]; at < end; at += 1000) {
      piece.Add(std::span(song).subspan(at, std::min<std::size_t>(1000, end - at)));
    }
  }
  for (std::size_t i = 1; i < pieces.size(); ++i) pieces.front().Append(std::move(pieces[i]));
  ExpectSameFeatures(whole, std::move(pieces.front()).Features());
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, PiecesTest,
    ::testing::Values(CutCase{"OneCutInsideAHop", 44100, {300001}},
                      CutCase{"CutsOnHops", 44100, {4096 * 20, 4096 * 60}},
                      CutCase{"APieceShorterThanAWindow", 44100, {200003, 201000, 450017}},
                      CutCase{"SilenceBeforeTheFirstSoundInTheSecondPiece", 44100, {5000}},
                      CutCase{"SixFramesAnalysedAsOne", 32000, {100001, 300002}},
                      CutCase{"NoDecimation", 8000, {40007}}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return info.param.name; });

// Blocks of any size give the same features.
TEST(ExcerptAnalyserTest, BlockSizesDoNotMatter) {
  const std::vector<float> song = Music(48000, 10.0);
  ExpectSameFeatures(ReadWhole(song, 48000, 4096), ReadWhole(song, 48000, 7));
}

struct NoChorusCase {
  const char* name;
  std::vector<float> samples;
  std::uint32_t rate;
  NoChorusReason why;
  double startSeconds;
};

class NoChorusTest : public ::testing::TestWithParam<NoChorusCase> {};

// A song that gives no chorus starts at its first sound, and says why.
TEST_P(NoChorusTest, StartsAtTheFirstSound) {
  const NoChorusCase& row = GetParam();
  const ExcerptSuggestion suggestion = SuggestExcerpt(ReadWhole(row.samples, row.rate, 4096), 30.0);
  EXPECT_EQ(suggestion.kind, SuggestionKind::kFirstSound);
  EXPECT_EQ(suggestion.why, row.why);
  EXPECT_NEAR(suggestion.startSeconds, row.startSeconds, 0.001);
}

std::vector<float> Noise(std::uint32_t rate, double seconds, double leadIn) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
  std::vector<float> samples(static_cast<std::size_t>(seconds * rate), 0.0f);
  for (std::size_t i = static_cast<std::size_t>(leadIn * rate); i < samples.size(); ++i) {
    samples[i] = uniform(random);
  }
  return samples;
}

// A note a beat, each drawn at random: no stretch of bars comes again.
std::vector<float> RandomNotes(std::uint32_t rate, double seconds) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> semitone(0, 23);
  std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
  const std::size_t beat = rate / 2;
  for (std::size_t start = 0; start < samples.size(); start += beat) {
    const double hertz = 220.0 * std::exp2(semitone(random) / 12.0);
    for (std::size_t i = start; i < std::min(samples.size(), start + beat); ++i) {
      const double t = static_cast<double>(i - start) / rate;
      samples[i] = static_cast<float>(0.3 * std::exp(-t * 4.0) * std::sin(2 * std::numbers::pi * hertz * t));
    }
  }
  return samples;
}

INSTANTIATE_TEST_SUITE_P(
    Songs, NoChorusTest,
    ::testing::Values(
        NoChorusCase{"Silent", std::vector<float>(44100 * 60, 0.0f), 44100,
                     NoChorusReason::kSilent, 0.0},
        NoChorusCase{"ShorterThanTheExcerpt", Music(44100, 25.0, 1.5), 44100,
                     NoChorusReason::kShort, 1.5},
        NoChorusCase{"Noise", Noise(22050, 90.0, 2.25), 22050, NoChorusReason::kNoRepetition,
                     2.25},
        NoChorusCase{"NoRepetition", RandomNotes(22050, 120.0), 22050,
                     NoChorusReason::kNoRepetition, 0.0}),
    [](const ::testing::TestParamInfo<NoChorusCase>& info) { return info.param.name; });

}  // namespace
}  // namespace suggest
