// The overview of a whole input that the excerpt window draws: its peaks
// (peak_maker.h), made by its one reading (song_reading.h) from its start
// to its end, and, while it fits a budget, the input itself (song_keeper.h),
// so that a window that keeps it renders a preview without reading the file
// again.  Further listeners share the same reading (the window's: the
// suggestion's features, convert/song_features_listener.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "audio/failure.h"
#include "audio/pcm_data.h"
#include "decoder/piece_decoding.h"
#include "reading/peak_maker.h"
#include "reading/song_input.h"

struct WaveformDecoding {
  std::filesystem::path input;  // a file of any route
  // The rate that the input's conversion makes: the overview refuses what
  // the conversion refuses.
  std::uint32_t outputRate = 0;
  // The most bytes of decoded input to keep for previews.
  std::size_t keepBudget = 0;
  // Asked between reads, on the threads of the pieces too: true ends the
  // decoding early.
  std::function<bool()> cancelled;
  PeakConsumer peaks;
  // Further listeners of the same frames, in this order after the peaks and
  // the kept input; each outlives the decoding.
  std::vector<FrameListener*> listeners = {};
  // The most pieces a decoded file is read in at once.
  PieceLimits pieces = MachinePieceLimits();
};

struct WaveformSource {
  double seconds = 0.0;  // the whole input's length
  // The whole input as the conversion would read it, when it fit the
  // budget; unset otherwise, and a preview reads its excerpt afresh.
  std::optional<PcmData> pcm;
};

// Reads `decoding.input` to its end.  A failure is the conversion's own for
// the same input (its boxes, or the reason for its summary), found by this
// reading; a cancelled one fails with ECANCELED's reason.
[[nodiscard]] std::expected<WaveformSource, ConversionFailure> DecodeWaveform(
    const WaveformDecoding& decoding, const SoundLibraries& libraries);
