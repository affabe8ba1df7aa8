// The command line of sonvexa-convert: the fuzzer's bytes are the arguments
// after the program's name, each ended by a NUL (the last one may lack it),
// as /proc/PID/cmdline holds them; ParseCommandLine reads them.
//
// Invariants:
// - a parse ends in a request, in options, or in a usage error with a
//   message; a message that names a rejected option names it as the user
//   wrote it;
// - the same arguments parse the same way again, also after a parse that
//   stopped in the middle of a group of short options (getopt's state is
//   process-wide);
// - options hold both operands as they were written, byte for byte, a kind
//   of 0 or 1, times from 0 to a day and a loudness from -70 to 0 LUFS;
// - every accepted time (start, fade-in, fade-out), printed by DescribeTime
//   as the messages print it, reads back as the same time, and so as the same
//   frame at every rate of the models and of the inputs the tests use.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "audio/excerpt.h"
#include "audio/excerpt_values.h"
#include "audio/loudness.h"
#include "cli/command_line.h"
#include "fuzz/fuzz_support.h"

namespace {

// The models' rates (32 kHz, 44.1 kHz) and the inputs' rates in the tests.
constexpr std::uint32_t kRates[] = {8000,  11025, 12000, 16000,  22050,  24000,  32000,
                                    44100, 48000, 64000, 88200, 96000, 176400, 192000};

std::vector<std::string> SplitArguments(std::string_view bytes) {
  std::vector<std::string> arguments;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\0');
    arguments.emplace_back(bytes.substr(0, end));
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
  }
  return arguments;
}

// Parses a fresh copy of `arguments` after the program's name: getopt_long
// reorders the argv it is given.
CommandLine Parse(const std::vector<std::string>& arguments) {
  std::vector<std::string> copies = {"sonvexa-convert"};
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(copies.size()), argv.data());
}

// Every bit of a double.
std::string Exactly(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// Everything a parse gave, for comparing two parses.
std::string Describe(const CommandLine& parsed) {
  if (const auto* options = std::get_if<ConvertOptions>(&parsed)) {
    const ExcerptOptions& excerpt = options->excerpt;
    return "convert\n" + options->model + '\n' + std::string(SoundFileName(options->kind)) +
           (options->overwrite ? " -y\n" : "\n") + options->input + '\n' + options->output +
           '\n' + Exactly(excerpt.startSeconds) + ' ' + Exactly(excerpt.fadeInSeconds) + ' ' +
           Exactly(excerpt.fadeOutSeconds) + ' ' +
           (excerpt.loudness ? Exactly(*excerpt.loudness) : "as it is");
  }
  if (std::holds_alternative<HelpRequest>(parsed)) return "help";
  if (std::holds_alternative<ListModelsRequest>(parsed)) return "list models";
  if (std::holds_alternative<VersionRequest>(parsed)) return "version";
  return "usage error\n" + std::get<UsageError>(parsed).message;
}

bool IsArgument(const std::vector<std::string>& arguments, std::string_view text) {
  for (const std::string& argument : arguments) {
    if (argument == text) return true;
  }
  return false;
}

// True when `named`, a rejected option as a message quotes it, is what one
// of the arguments wrote: '--NAME' from "--NAME" or "--NAME=VALUE", '-C'
// from a group of short options that holds the letter C, and '-' in 'GROUP'
// for a '-' in a group.
bool WasWritten(const std::vector<std::string>& arguments, std::string_view named) {
  const auto quoted = [](std::string_view text) { return "'" + std::string(text) + "'"; };
  for (const std::string_view argument : arguments) {
    if (argument.starts_with("--")) {
      if (named == quoted(argument.substr(0, argument.find('=')))) return true;
    } else if (argument.starts_with('-')) {
      for (const char letter : argument.substr(1)) {
        if (named == quoted(std::string("-") + letter) && letter != '-') return true;
        if (named == "'-' in " + quoted(argument) && letter == '-') return true;
      }
    }
  }
  return false;
}

void CheckUsageError(const std::vector<std::string>& arguments, const UsageError& error) {
  const std::string_view message = error.message;
  FUZZ_CHECK(!message.empty(), "a usage error without a message");
  std::string_view named;
  if (message.starts_with("unknown option ")) {
    named = message.substr(std::string_view("unknown option ").size());
  } else if (message.starts_with("option ")) {
    named = message.substr(std::string_view("option ").size());
    for (const std::string_view ending : {" needs a value", " takes no value"}) {
      if (named.ends_with(ending)) named.remove_suffix(ending.size());
    }
  } else {
    return;
  }
  FUZZ_CHECK(WasWritten(arguments, named), "a message names an option nobody wrote");
}

void CheckTime(double seconds) {
  FUZZ_CHECK(std::isfinite(seconds) && seconds >= 0.0 &&
                 seconds <= static_cast<double>(kLatestTimeSeconds),
             "an accepted time is negative or later than a day");
  const std::string printed = DescribeTime(seconds);
  const std::expected<double, TimeError> again = ParseTime(printed);
  FUZZ_CHECK(again.has_value(), "a printed time does not read back");
  FUZZ_CHECK(*again == seconds, "a printed time reads back as another time");
  for (const std::uint32_t rate : kRates) {
    FUZZ_CHECK(std::llround(*again * rate) == std::llround(seconds * rate),
               "a printed time reads back as another frame");
  }
}

void CheckOptions(const std::vector<std::string>& arguments, const ConvertOptions& options) {
  FUZZ_CHECK(IsArgument(arguments, options.input) && IsArgument(arguments, options.output),
             "an operand is not as it was written");
  FUZZ_CHECK(options.kind == SoundKind::kUserSound || options.kind == SoundKind::kOpening,
             "a kind that is neither sound");
  CheckTime(options.excerpt.startSeconds);
  CheckTime(options.excerpt.fadeInSeconds);
  CheckTime(options.excerpt.fadeOutSeconds);
  if (options.excerpt.loudness) {
    const double lufs = *options.excerpt.loudness;
    FUZZ_CHECK(lufs >= kLowestLoudnessTarget && lufs <= kHighestLoudnessTarget,
               "an accepted loudness outside -70 to 0 LUFS");
  }
}

// Leaves getopt in the middle of "-xy", at the 'y' after the rejected 'x'.
void StopInsideAGroup() {
  const CommandLine stopped = Parse({"-xy", "a", "b"});
  FUZZ_CHECK(Describe(stopped) == "usage error\nunknown option '-x'",
             "the parse that stops inside a group went otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments =
      SplitArguments(std::string_view(reinterpret_cast<const char*>(data), size));
  const CommandLine parsed = Parse(arguments);
  if (const auto* error = std::get_if<UsageError>(&parsed)) CheckUsageError(arguments, *error);
  if (const auto* options = std::get_if<ConvertOptions>(&parsed)) CheckOptions(arguments, *options);

  StopInsideAGroup();
  FUZZ_CHECK(Describe(Parse(arguments)) == Describe(parsed),
             "the same arguments parse otherwise the second time");
  return 0;
}
