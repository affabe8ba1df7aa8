/*
 * Feeds decoded PCM to excerpt analysers as mono floats, converting at most 4096 frames at a time
 * through one buffer. A reading in one piece goes through Add and AddSilence into the first
 * analyser. A decoding in pieces goes through Take, which makes a piece's analyser when its first
 * frames arrive. Features appends the later pieces to the first in piece order.
 */
#include "convert/song_features_listener.h"

#include <algorithm>
#include <span>
#include <utility>

#include "audio/pcm_samples.h"

namespace {

// Frames made floating point at a time.
constexpr std::size_t kBlockFrames = 4096;

// Hands `frames` frames of `format` to `analyser` as their mono mix.
void AddMono(suggest::ExcerptAnalyser& analyser, const std::uint8_t* bytes,
             const os::PcmFormat& format, std::uint64_t frames) {
  std::vector<float> block(kBlockFrames);
  while (frames > 0) {
    // For example, 10000 frames go as 4096, 4096 and 1808.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(frames, kBlockFrames));
    DecodeMono(bytes, format, count, block.data());
    analyser.Add(std::span(block).first(count));
    bytes += count * format.blockAlign;
    frames -= count;
  }
}

}  // namespace

SongFeaturesListener::SongFeaturesListener(const os::PcmFormat& format, unsigned pieces)
    : format_(format), pieces_(std::max(pieces, 1u)) {
  pieces_.front().emplace(format_.sampleRate);
}

void SongFeaturesListener::Take(const CountedFrames& counted) {
  std::optional<suggest::ExcerptAnalyser>& piece = pieces_.at(counted.piece);
  // The piece's starting byte offset divided by blockAlign gives the frame where its analyser
  // starts.
  if (!piece) piece.emplace(format_.sampleRate, counted.at / format_.blockAlign);
  AddMono(*piece, counted.frames.data(), format_, counted.frames.size() / format_.blockAlign);
}

void SongFeaturesListener::Restart() {
  for (std::optional<suggest::ExcerptAnalyser>& piece : pieces_) piece.reset();
  // Piece 0 is remade at once because Add, AddSilence and Features use it without checking.
  pieces_.front().emplace(format_.sampleRate);
}

void SongFeaturesListener::Add(const std::uint8_t* bytes, std::uint64_t frames) {
  AddMono(*pieces_.front(), bytes, format_, frames);
}

void SongFeaturesListener::AddSilence(std::uint64_t frames) {
  const std::vector<float> block(kBlockFrames, 0.0f);
  for (; frames > 0; frames -= std::min<std::uint64_t>(frames, kBlockFrames)) {
    pieces_.front()->Add(std::span(block).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(frames, kBlockFrames))));
  }
}

suggest::SongFeatures SongFeaturesListener::Features() && {
  suggest::ExcerptAnalyser& whole = *pieces_.front();
  for (std::size_t piece = 1; piece < pieces_.size(); ++piece) {
    // Pieces that never received frames are skipped.
    if (pieces_[piece]) whole.Append(std::move(*pieces_[piece]));
  }
  return std::move(whole).Features();
}
