/*
 * Routes an input once and hands its two readings to the route's reader. RouteSong maps standard
 * input straight to its route and a path to the route its name chooses, refusing a path with no
 * route with WhyNoRoute's detail. ReadExcerpt and ReadWholeSong then branch only on the stored
 * route, so they expect a RoutedSong made by RouteSong, whose input holds a path for every route
 * but standard input.
 */
#include "reading/song_reading.h"

#include <filesystem>
#include <utility>

#include "audio/wave_file.h"
#include "os/text/text_encoding.h"
#include "reading/decoder_route.h"
#include "reading/standard_input.h"
#include "reading/wave_route.h"

std::expected<RoutedSong, ConversionFailure> RouteSong(const SongInput& input) {
  const auto* path = std::get_if<std::filesystem::path>(&input);
  // A null result means the variant holds StandardInput, which has no name to judge.
  if (path == nullptr) {
    return RoutedSong{.input = input,
                      .route = ConversionRoute::kStandardInput,
                      .subject = std::u16string(kStandardInputName)};
  }
  const ConversionRoute route = ChooseConversionRoute(path->native());
  if (route == ConversionRoute::kNone) {
    return std::unexpected(FailureWithoutBox(WhyNoRoute(*path)));
  }
  // The path, as the user gave it.
  return RoutedSong{.input = input, .route = route, .subject = os::PathToUtf16(path->native())};
}

std::expected<PcmData, ConversionFailure> ReadExcerpt(const RoutedSong& song,
                                                      const ConversionTarget& target,
                                                      const SoundLibraries& libraries,
                                                      const progress::Reporter& reporter) {
  if (song.route == ConversionRoute::kStandardInput) {
    return ReadStandardInput(target, libraries, reporter);
  }
  const std::filesystem::path& path = std::get<std::filesystem::path>(song.input);
  if (song.route == ConversionRoute::kWav) {
    return ReadWaveFile(path, target, libraries.resamplers, reporter, song.subject);
  }
  // The MP3 route takes both MP3 files and the decoded extensions, and the name alone sets the
  // extent: "a.mp3" is decoded to its end, "a.flac" only as far as the output needs.
  return DecodeSongFile(path, target, libraries.mediaReaders, libraries.resamplers, reporter,
                       song.subject,
                       IsNamedMp3(path.native()) ? DecodingExtent::kWholeStream
                                                 : DecodingExtent::kWhatTheOutputNeeds);
}

std::expected<WholeSong, ConversionFailure> ReadWholeSong(const RoutedSong& song,
                                                          const WholeSongReading& reading,
                                                          const SoundLibraries& libraries) {
  // Refused before anything is read from the stream, which is left for the conversion.
  if (song.route == ConversionRoute::kStandardInput) {
    return std::unexpected(FailureWithoutBox(
        {.subject = song.subject,
         .step = "read",
         .reason = "standard input is read once, for the conversion alone"}));
  }
  const std::filesystem::path& path = std::get<std::filesystem::path>(song.input);
  if (song.route == ConversionRoute::kWav) {
    return ReadWholeWaveFile(path, reading, libraries.resamplers, song.subject);
  }
  return DecodeWholeFile(path, reading, libraries.mediaReaders, libraries.resamplers,
                         song.subject);
}
