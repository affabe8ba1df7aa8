/*
 * Makes the excerpt window's overview with one whole reading, whose frames go through one
 * FrameListeners to a peak maker, a song keeper and the caller's listeners; the keeper's song and
 * the reading's length form the result.
 */
#include "reading/waveform_overview.h"

#include <utility>
#include <vector>

#include "reading/song_keeper.h"
#include "reading/song_reading.h"

std::expected<WaveformSource, ConversionFailure> DecodeWaveform(const WaveformDecoding& decoding,
                                                                const SoundLibraries& libraries) {
  std::expected<RoutedSong, ConversionFailure> song = RouteSong(decoding.input);
  if (!song) return std::unexpected(std::move(song.error()));
  PeakMaker peaks(decoding.peaks);
  SongKeeper keeper(decoding.keepBudget);
  std::vector<FrameListener*> all = {&peaks, &keeper};
  all.insert(all.end(), decoding.listeners.begin(), decoding.listeners.end());
  FrameListeners listeners(std::move(all));
  std::expected<WholeSong, ConversionFailure> read =
      ReadWholeSong(*song,
                    {.listener = listeners,
                     .stop = decoding.cancelled,
                     .outputRate = decoding.outputRate,
                     .pieces = decoding.pieces,
                     .reporter = {.progress = {}, .traceLine = {}, .note = {}}},
                    libraries);
  if (!read) return std::unexpected(std::move(read.error()));
  // Unset when the song did not fit the keeper's budget.
  return WaveformSource{.seconds = read->Seconds(), .pcm = std::move(keeper).Kept()};
}
