// The overview of a whole input that the excerpt window draws: the lowest
// and highest sample of its mono mix over each short stretch (a peak), made
// by decoding the input once, from its start to its end.  An MP3 file is
// decoded in pieces on several cores where the conversion would cut it,
// giving the very peaks that one reader gives.  The peaks are handed on in
// order on the thread that calls, so that the window can draw the waveform
// while the rest still decodes: those of an MP3 file's first piece as they
// come, the further pieces' once all are decoded.
//
// The same reading gives the song's features for the excerpt suggestion
// (convert/song_features_listener.h), the very ones that the command line's
// --start auto reads.
//
// Memory holds the peaks and the features (a few MiB each for an hour)
// and, while it fits the budget, the decoded input itself: a window that
// keeps it renders a preview without reading the file again.  Samples are of full scale 1.0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "audio/pcm_data.h"
#include "convert/conversion_request.h"
#include "convert/conversion_result.h"
#include "mp3/parallel_decoder.h"
#include "suggest/song_features.h"

struct PeakPair {
  float low = 0.0f;
  float high = 0.0f;
};

// Peaks per second of input, whatever its rate.
inline constexpr std::uint32_t kPeaksPerSecond = 200;

struct WaveformDecoding {
  std::filesystem::path input;  // an MP3 or WAV file, by the conversion's route choice
  // The most bytes of decoded input to keep for previews.
  std::size_t keepBudget = 0;
  // Asked between reads, on the threads of an MP3 file's pieces too: true
  // ends the decoding early.
  std::function<bool()> cancelled;
  // The next peaks, in order, each `secondsPerPeak` of input long;
  // `fractionRead` is the part of the file read so far (0 to 1), negative
  // when the reader cannot tell.
  std::function<void(double secondsPerPeak, std::span<const PeakPair> peaks, double fractionRead)>
      peaks;
  // The most pieces an MP3 file is decoded in at once.
  PieceLimits pieces = MachinePieceLimits();
};

struct WaveformSource {
  double seconds = 0.0;  // the whole input's length
  // The whole input as the conversion would read it, when it fit the
  // budget; unset otherwise, and a preview reads its excerpt afresh.
  std::optional<PcmData> pcm;
  // For suggest::SuggestExcerpt(), at any limit.
  suggest::SongFeatures features;
};

// Decodes `decoding.input` to its end.  A failure is the result that the
// conversion of the same input gives (its boxes, its summary), since an
// input that the overview cannot read the conversion cannot read either;
// a cancelled decoding ends as EndedResult(kCancelled).
[[nodiscard]] std::expected<WaveformSource, ConversionResult> DecodeWaveform(
    const WaveformDecoding& decoding, const SoundLibraries& libraries);
