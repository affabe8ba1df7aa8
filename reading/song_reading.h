// The one reading of a song, shared by everything that reads one: the
// conversion, the excerpt window's waveform, the suggested excerpt.  The
// input is routed once (route_choice.h: a file by its name, standard input
// by its content), opened once and read once, in one of two ways:
//
// - ReadExcerpt(), the conversion's: holds the excerpt that a conversion
//   converts (from SourceBytesBeforeExcerpt() up to SourceBytesForOutput())
//   and reads no further than its route needs;
// - ReadWholeSong(): every frame from the song's start to its end, handed to
//   a listener (frame_listener.h) as it is read: a WAV file a window at a
//   time, anything else decoded in pieces on several cores where the
//   conversion would cut it, giving what one reader gives.
//
//   const std::expected<RoutedSong, ConversionFailure> song = RouteSong(path);
//   if (!song) return std::unexpected(song.error());  // why it has no route
//   PeakMaker peaks(consumer);
//   ReadWholeSong(*song, {.listener = peaks, .stop = {}, .outputRate = 44100}, libraries);
//
// A failure is the conversion's own, as data (ConversionFailure): the boxes
// that it shows, or the reason that its summary carries, about the input
// as the user named it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "audio/excerpt_rendering.h"
#include "audio/failure.h"
#include "audio/pcm_data.h"
#include "decoder/piece_decoding.h"
#include "os/sound/pcm_format.h"
#include "progress/reporter.h"
#include "reading/frame_listener.h"
#include "reading/route_choice.h"
#include "reading/song_input.h"

struct RoutedSong {
  SongInput input;
  ConversionRoute route = ConversionRoute::kNone;  // never kNone once routed
  // How messages name it: its path as the user gave it, or standard input.
  std::u16string subject;
};

// The route of `input`; a file that no route takes is refused (WhyNoRoute())
// before anything is opened.
[[nodiscard]] std::expected<RoutedSong, ConversionFailure> RouteSong(const SongInput& input);

// The audio of `song` that a conversion for `target` reads, as the
// conversion has always read it: an MP3 file to its end (at most the hour
// after the excerpt's start), the other decoded files and WAV files only as
// far as the output needs.  Trace lines and progress go to `reporter`.
[[nodiscard]] std::expected<PcmData, ConversionFailure> ReadExcerpt(
    const RoutedSong& song, const ConversionTarget& target, const SoundLibraries& libraries,
    const progress::Reporter& reporter);

struct WholeSongReading {
  FrameListener& listener;
  // Asked between reads, on the threads of the pieces too: true ends the
  // reading early, as a failure whose reason is ECANCELED's.
  std::function<bool()> stop;
  // The rate that the song's conversion makes: a format that it cannot
  // convert is refused as it refuses it, before any frame is handed on.
  std::uint32_t outputRate = 0;
  // The most pieces a decoded file is read in at once.
  PieceLimits pieces = MachinePieceLimits();
  // The step and its progress ("reading" a WAV file, "decoding" another);
  // the decoder's trace lines too.
  progress::Reporter reporter;
};

// What a whole song's reading found: the format of its frames and its length.
struct WholeSong {
  os::PcmFormat format;
  std::uint64_t bytes = 0;

  [[nodiscard]] double Seconds() const {
    return static_cast<double>(bytes / format.blockAlign) / format.sampleRate;
  }
};

// Reads `song` from its start to its end, handing every frame to
// `reading.listener`, and then finishes it.  Standard input is read once,
// for the conversion: it is refused here.
[[nodiscard]] std::expected<WholeSong, ConversionFailure> ReadWholeSong(
    const RoutedSong& song, const WholeSongReading& reading, const SoundLibraries& libraries);
