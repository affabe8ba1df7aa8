// The streaming side of the excerpt suggestion: handed the song's mono mix a
// block at a time as it is read, it keeps SongFeatures (song_features.h).
//
//   suggest::ExcerptAnalyser analyser(sampleRate);
//   for (each block of mono samples, in order) analyser.Add(block);
//   const suggest::ExcerptSuggestion suggestion =
//       suggest::SuggestExcerpt(std::move(analyser).Features(), limitSeconds);
//
// A song read in pieces, each on a thread of its own, gives each piece an
// analyser of its own that starts at the piece's first frame; Append() then
// joins them in order.  The features are the very ones that one analyser
// reading the song from its start makes: every figure depends only on the
// frames of its own window (the windows lie on a grid from the song's
// start), and the windows across a cut are made at the join from the later
// piece's first frames.  Samples are of full scale 1.0; frames are counted
// from the song's start.  Memory: the features and a few thousand samples.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "suggest/aubio_handles.h"
#include "suggest/song_features.h"

namespace suggest {

// One magnitude spectrum maker: a Hann window, aubio's FFT, the magnitude.
struct SpectrumMaker {
  explicit SpectrumMaker(std::uint32_t size);
  // The magnitude of the `size` samples from `samples` on.
  const cvec_t& Make(const float* samples);

  FloatVector window;
  FloatVector frame;
  FloatVector complex;  // as aubio packs it
  Spectrum magnitude;
  Fft fft;
};

class ExcerptAnalyser {
 public:
  // Reads the mono mix at `sampleRate` from frame `firstFrame` of the song.
  explicit ExcerptAnalyser(std::uint32_t sampleRate, std::uint64_t firstFrame = 0);

  // The next frames, which follow those added so far.
  void Add(std::span<const float> mono);

  // Adds what `next`, the analyser of the frames that follow these, has
  // read.  Throws std::bad_alloc when memory runs out, as Add() does.
  void Append(ExcerptAnalyser&& next);

  // The features of the frames read, a last partial hop left out.
  [[nodiscard]] SongFeatures Features() &&;

 private:
  // Where an analysed sample's bin of the chroma spectrum goes.
  struct ChromaBin {
    std::uint32_t bin = 0;
    std::uint32_t pitchClass = 0;
    float weight = 0.0f;
  };

  [[nodiscard]] std::size_t HeadFrames() const;
  void AddFrames(std::span<const float> mono);
  void AddAnalysed(float sample);
  void EndOnsetHop();
  void EndChromaHop();

  AnalysisGrid grid_;
  std::uint64_t firstFrame_;
  std::uint64_t firstAnalysed_;  // the first analysed sample this analyser makes whole
  std::uint64_t position_;       // the next frame's place in the song
  std::uint64_t analysed_;       // the next analysed sample's place
  float groupSum_ = 0.0f;        // the frames of the analysed sample being made
  std::uint32_t grouped_ = 0;    // and how many there are
  // The latest analysed samples; the newest end at `filled_`.
  std::vector<float> recent_;
  std::size_t filled_;
  // A later piece's first frames, which the piece before it needs for the
  // windows across the cut.
  std::vector<float> head_;
  SongFeatures features_;
  // The hops of this analyser's first figures.
  std::optional<std::uint64_t> firstChromaHop_;
  std::optional<std::uint64_t> firstOnsetHop_;
  std::vector<ChromaBin> chromaBins_;
  SpectrumMaker chromaSpectrum_;
  SpectrumMaker onsetSpectrum_;
  SpectralDescription fluxMeter_;  // aubio's spectral flux, which keeps the last spectrum
  FloatVector flux_;
};

}  // namespace suggest
