/*
 * Carries one conversion request from input to result. Convert and RenderRequest share their first
 * steps, RouteSong and then ReadExcerpt with the target from TargetOf. They differ at the end:
 * Convert first refuses an output that is the input and then writes through ConvertAndSave, while
 * RenderRequest renders into memory and never looks at the output. A failure at any step becomes
 * the result at once, so later steps run only after success.
 */
#include "convert/conversion.h"

#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "audio/excerpt_rendering.h"
#include "convert/input_checks.h"
#include "os/files/output_path.h"
#include "reading/song_reading.h"

namespace {

// Where the output file goes, as the output file layer names it: "-" is
// standard output there, so a file of that name is named "./-".
os::OutputDestination OutputDestinationOf(const ConversionOutput& output) {
  // Standard output keeps its own descriptor alongside the path "-".
  if (const auto* standardOutput = std::get_if<StandardOutput>(&output)) {
    return {.path = std::string(os::kStandardOutputPath), .standardOutput = standardOutput->fd};
  }
  const std::string& path = std::get<std::filesystem::path>(output).native();
  // A file literally named "-" becomes "./-" so that it is not taken for standard output; "out/-"
  // stays as it is.
  return {.path = path == os::kStandardOutputPath ? "./" + path : path};
}

}  // namespace

ConversionTarget TargetOf(const ConversionRequest& request) {
  return {.sampleRate = request.profile.sampleRate,
          .byteLimit = OutputByteLimit(request.profile, request.kind),
          .excerpt = request.excerpt};
}

ConversionResult Convert(const ConversionRequest& request, const SoundLibraries& libraries) {
  const std::expected<RoutedSong, ConversionFailure> song = RouteSong(request.input);
  if (!song) return FailedResult(song.error());
  const bool standardInput = song->route == ConversionRoute::kStandardInput;
  const bool standardOutput = std::holds_alternative<StandardOutput>(request.output);
  // Standard input and standard output are passed on as empty paths, together with the flags that
  // say so.
  const std::filesystem::path input =
      standardInput ? std::filesystem::path() : std::get<std::filesystem::path>(request.input);
  const std::filesystem::path output =
      standardOutput ? std::filesystem::path() : std::get<std::filesystem::path>(request.output);
  // This check comes before any reading, so an output that names the input is refused before the
  // input is read or anything is opened for writing.
  if (const std::optional<std::string> sameFile =
          WhyOutputIsInput(input, standardInput, output, standardOutput)) {
    return FailedResult(FailureWithoutBox({.reason = *sameFile}));
  }

  // The target is computed once and used for both reading and saving, so the excerpt that is read
  // is the one that is written.
  const ConversionTarget target = TargetOf(request);
  const std::expected<PcmData, ConversionFailure> source =
      ReadExcerpt(*song, target, libraries, request.reporter);
  if (!source) return FailedResult(source.error());
  const std::expected<void, ConversionFailure> saved =
      ConvertAndSave(*source, target, OutputDestinationOf(request.output), libraries.resamplers,
                     request.reporter, song->subject);
  return saved ? WrittenResult() : FailedResult(saved.error());
}

std::expected<RenderedExcerpt, ConversionResult> RenderRequest(const ConversionRequest& request,
                                                               const SoundLibraries& libraries) {
  const std::expected<RoutedSong, ConversionFailure> song = RouteSong(request.input);
  if (!song) return std::unexpected(FailedResult(song.error()));
  const ConversionTarget target = TargetOf(request);
  const std::expected<PcmData, ConversionFailure> source =
      ReadExcerpt(*song, target, libraries, request.reporter);
  if (!source) return std::unexpected(FailedResult(source.error()));
  std::expected<RenderedExcerpt, ConversionFailure> rendered =
      RenderExcerpt(*source, target, libraries.resamplers, song->subject);
  // The error is moved into the result, since nothing else uses it after a failure.
  if (!rendered) return std::unexpected(FailedResult(std::move(rendered.error())));
  return std::move(*rendered);
}
