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
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(frames, kBlockFrames));
    DecodeMono(bytes, format, count, block.data());
    analyser.Add(std::span(block).first(count));
    bytes += count * format.blockAlign;
    frames -= count;
  }
}

void AddSilence(suggest::ExcerptAnalyser& analyser, std::uint64_t frames) {
  const std::vector<float> block(kBlockFrames, 0.0f);
  for (; frames > 0; frames -= std::min<std::uint64_t>(frames, kBlockFrames)) {
    analyser.Add(std::span(block).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(frames, kBlockFrames))));
  }
}

}  // namespace

void SongFeaturesListener::Start(const os::PcmFormat& format, unsigned pieces) {
  format_ = format;
  pieces_ = std::vector<std::optional<suggest::ExcerptAnalyser>>(std::max(pieces, 1u));
  pieces_.front().emplace(format_.sampleRate);
}

void SongFeaturesListener::Take(const SongFrames& frames) {
  std::optional<suggest::ExcerptAnalyser>& piece = pieces_.at(frames.piece);
  if (!piece) piece.emplace(format_.sampleRate, frames.at / format_.blockAlign);
  AddMono(*piece, frames.bytes.data(), format_, frames.bytes.size() / format_.blockAlign);
  AddSilence(*piece, frames.silentFrames);
}

void SongFeaturesListener::Restart() {
  for (std::optional<suggest::ExcerptAnalyser>& piece : pieces_) piece.reset();
  pieces_.front().emplace(format_.sampleRate);
}

void SongFeaturesListener::Finish(std::uint64_t) {
  suggest::ExcerptAnalyser& whole = *pieces_.front();
  for (std::size_t piece = 1; piece < pieces_.size(); ++piece) {
    if (pieces_[piece]) whole.Append(std::move(*pieces_[piece]));
    pieces_[piece].reset();
  }
}

suggest::SongFeatures SongFeaturesListener::Features() && {
  return std::move(*pieces_.front()).Features();
}
