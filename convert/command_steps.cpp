/*
 * Holds the checks that end the Convert command before the output is chosen, and turns a front
 * end's UTF-16 path text into a path.
 */
#include "convert/command_steps.h"

#include <string>

#include "os/text/text_encoding.h"
#include "reading/path_text.h"
#include "reading/route_choice.h"
#include "texts/messages.h"

std::optional<ConversionResult> CheckInputBeforeOutput(const ConversionInput& input) {
  const auto* path = std::get_if<std::filesystem::path>(&input);
  // An input that is not a path goes on unchecked.
  if (path == nullptr) return std::nullopt;
  if (path->empty()) return EndedResult(ConversionOutcome::kNoInputFile);
  // A name with no extension is refused, with the reason WhyNoRoute gives.
  if (GetPathExtension(path->native()).empty()) {
    return FailedResult(FailureWithoutBox(WhyNoRoute(*path)));
  }
  return std::nullopt;
}

std::expected<std::filesystem::path, ConversionResult> PathOfText(std::u16string_view text,
                                                                  PathRole role) {
  if (std::optional<std::string> bytes = os::Utf16ToPath(text)) return std::filesystem::path(*bytes);
  ConversionFailure failure = FailureBox(
      role == PathRole::kInput ? texts::kNoInputFileName : texts::kNoOutputFileName,
      {.reason = "the path cannot be made into a file name"});
  // The box is marked as the front end's own, so that it belongs to the front end's window.
  failure.boxes.front().ownedByFrontEnd = true;
  return std::unexpected(FailedResult(std::move(failure)));
}
