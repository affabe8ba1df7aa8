#include "convert/conversion.h"

#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "audio/conversion_routines.h"
#include "audio/wave_file.h"
#include "convert/input_checks.h"
#include "convert/route_choice.h"
#include "convert/standard_input.h"
#include "mp3/mp3_file.h"
#include "os/files/output_path.h"
#include "os/text/text_encoding.h"

namespace {

// Where the output file goes, as the output file layer names it: "-" is
// standard output there, so a file of that name is named "./-".
os::OutputDestination OutputDestinationOf(const ConversionOutput& output) {
  if (const auto* standardOutput = std::get_if<StandardOutput>(&output)) {
    return {.path = std::string(os::kStandardOutputPath), .standardOutput = standardOutput->fd};
  }
  const std::string& path = std::get<std::filesystem::path>(output).native();
  return {.path = path == os::kStandardOutputPath ? "./" + path : path};
}

std::expected<PcmData, ConversionFailure> ReadInput(ConversionRoute route,
                                                    const std::filesystem::path& input,
                                                    const ConversionTarget& target,
                                                    const SoundLibraries& libraries,
                                                    const progress::Reporter& reporter,
                                                    const std::u16string& subject) {
  switch (route) {
    case ConversionRoute::kWav:
      return ReadWaveFile(input, target, libraries.resamplers, reporter, subject);
    case ConversionRoute::kMp3:
      return DecodeMp3File(input, target, libraries.mediaReaders, libraries.resamplers,
                           reporter, subject,
                           IsNamedMp3(input.native()) ? DecodingExtent::kWholeStream
                                                      : DecodingExtent::kWhatTheOutputNeeds);
    case ConversionRoute::kStandardInput:
      return ReadStandardInput(target, libraries, reporter);
    case ConversionRoute::kNone:
      break;
  }
  return std::unexpected(ConversionFailure{});
}

}  // namespace

ConversionTarget TargetOf(const ConversionRequest& request) {
  return {.sampleRate = request.profile.sampleRate,
          .byteLimit = OutputByteLimit(request.profile, request.kind),
          .excerpt = request.excerpt};
}

namespace {

// The input of a request as its messages and its reading need it.
struct RequestInput {
  bool standardInput = false;
  std::filesystem::path path;  // empty for standard input
  std::u16string subject;      // what the messages about the input name
  ConversionRoute route = ConversionRoute::kNone;
};

RequestInput InputOf(const ConversionRequest& request) {
  RequestInput input;
  input.standardInput = std::holds_alternative<StandardInput>(request.input);
  if (!input.standardInput) input.path = std::get<std::filesystem::path>(request.input);
  // The path, as the user gave it.
  input.subject = input.standardInput ? std::u16string(kStandardInputName)
                                      : os::PathToUtf16(input.path.native());
  input.route = input.standardInput ? ConversionRoute::kStandardInput
                                    : ChooseConversionRoute(input.path.native());
  return input;
}

}  // namespace

ConversionResult Convert(const ConversionRequest& request, const SoundLibraries& libraries) {
  const RequestInput input = InputOf(request);
  const bool standardOutput = std::holds_alternative<StandardOutput>(request.output);
  const std::filesystem::path output =
      standardOutput ? std::filesystem::path() : std::get<std::filesystem::path>(request.output);
  if (input.route == ConversionRoute::kNone) {
    return FailedResult(FailureWithoutBox(WhyNoRoute(input.path)));
  }
  if (const std::optional<std::string> sameFile =
          WhyOutputIsInput(input.path, input.standardInput, output, standardOutput)) {
    return FailedResult(FailureWithoutBox({.reason = *sameFile}));
  }

  const ConversionTarget target = TargetOf(request);
  const std::expected<PcmData, ConversionFailure> source =
      ReadInput(input.route, input.path, target, libraries, request.reporter, input.subject);
  if (!source) return FailedResult(source.error());
  const std::expected<void, ConversionFailure> saved =
      ConvertAndSave(*source, target, OutputDestinationOf(request.output), libraries.resamplers,
                     request.reporter, input.subject);
  return saved ? WrittenResult() : FailedResult(saved.error());
}

std::expected<RenderedExcerpt, ConversionResult> RenderRequest(const ConversionRequest& request,
                                                               const SoundLibraries& libraries) {
  const RequestInput input = InputOf(request);
  if (input.route == ConversionRoute::kNone) {
    return std::unexpected(FailedResult(FailureWithoutBox(WhyNoRoute(input.path))));
  }
  const ConversionTarget target = TargetOf(request);
  const std::expected<PcmData, ConversionFailure> source =
      ReadInput(input.route, input.path, target, libraries, request.reporter, input.subject);
  if (!source) return std::unexpected(FailedResult(source.error()));
  std::expected<RenderedExcerpt, ConversionFailure> rendered =
      RenderExcerpt(*source, target, libraries.resamplers, input.subject);
  if (!rendered) return std::unexpected(FailedResult(std::move(rendered.error())));
  return std::move(*rendered);
}
