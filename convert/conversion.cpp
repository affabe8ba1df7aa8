#include "convert/conversion.h"

#include <expected>
#include <optional>
#include <string>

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
std::string OutputFilePath(const ConversionOutput& output) {
  if (std::holds_alternative<StandardOutput>(output)) return std::string(os::kStandardOutputPath);
  const std::string& path = std::get<std::filesystem::path>(output).native();
  return path == os::kStandardOutputPath ? "./" + path : path;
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
                           reporter, subject);
    case ConversionRoute::kStandardInput:
      return ReadStandardInput(target, libraries, reporter);
    case ConversionRoute::kNone:
      break;
  }
  return std::unexpected(ConversionFailure{});
}

}  // namespace

ConversionResult Convert(const ConversionRequest& request, const SoundLibraries& libraries) {
  const bool standardInput = std::holds_alternative<StandardInput>(request.input);
  const bool standardOutput = std::holds_alternative<StandardOutput>(request.output);
  const std::filesystem::path input =
      standardInput ? std::filesystem::path() : std::get<std::filesystem::path>(request.input);
  const std::filesystem::path output =
      standardOutput ? std::filesystem::path() : std::get<std::filesystem::path>(request.output);
  // What the messages about the input name: its path, as the user gave it.
  const std::u16string subject =
      standardInput ? std::u16string(kStandardInputName) : os::PathToUtf16(input.native());

  const ConversionRoute route =
      standardInput ? ConversionRoute::kStandardInput : ChooseConversionRoute(input.native());
  if (route == ConversionRoute::kNone) {
    return FailedResult(FailureWithoutBox({.subject = subject, .reason = WhyNoRoute(input)}));
  }
  if (const std::optional<std::string> sameFile =
          WhyOutputIsInput(input, standardInput, output, standardOutput)) {
    return FailedResult(FailureWithoutBox({.reason = *sameFile}));
  }

  const ConversionTarget target{.sampleRate = request.profile.sampleRate,
                                .byteLimit = OutputByteLimit(request.profile, request.kind),
                                .excerpt = request.excerpt};
  const std::expected<PcmData, ConversionFailure> source =
      ReadInput(route, input, target, libraries, request.reporter, subject);
  if (!source) return FailedResult(source.error());
  const std::expected<void, ConversionFailure> saved =
      ConvertAndSave(*source, target, OutputFilePath(request.output), libraries.resamplers,
                     request.reporter, subject);
  return saved ? WrittenResult() : FailedResult(saved.error());
}
