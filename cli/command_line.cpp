/*
 * Turns the program's arguments into one CommandLine result: the conversion options, a request for
 * help, the model list or the version, or a usage error with its message. ParseCommandLine walks
 * the options with getopt_long, parses each value as it comes and returns at the first bad one.
 * RejectedOption names an option that getopt_long refused, as the user wrote it. After the
 * options, exactly two operands, INPUT and OUTPUT, must remain; UsageText describes these same
 * rules.
 */
#include "cli/command_line.h"

#include <getopt.h>

#include <string_view>

#include "audio/excerpt_values.h"
#include "audio/loudness.h"

// The option list here matches kLongOptions and the short-option string in ParseCommandLine,
// letter for letter.
std::string UsageText() {
  return "Usage: sonvexa-convert [-m MODEL] [-k user|opening] [-y] INPUT OUTPUT\n"
         "       sonvexa-convert --list-models\n"
         "\n"
         "Converts one song into a radar detector's sound file: raw\n"
         "signed 16-bit little-endian mono PCM at the model's sample rate, cut at\n"
         "30 s (user sound) or 10 s (opening sound).\n"
         "\n"
         "  -m, --model MODEL     device model name (default KM520S); a name that\n"
         "                        looks like a 32 kHz model's, or is one slip\n"
         "                        away from it, is refused with a hint\n"
         "  -k, --kind user|opening\n"
         "                        user sound (usersound.dat, default) or opening\n"
         "                        sound (opening.dat)\n"
         "  -y, --overwrite       replace an existing output file (NAME.dat)\n"
         "      --start TIME      begin the excerpt TIME into the input: seconds\n"
         "                        (65.5) or [hh:]mm:ss[.fff] (1:05.5), at most\n"
         "                        24:00:00; the excerpt runs for the limit or to\n"
         "                        the input's end; 'auto' begins it where the\n"
         "                        song's chorus begins (or its first sound), and\n"
         "                        names that time on standard error\n"
         "      --fade-in SECONDS fade the excerpt in over its first SECONDS\n"
         "      --fade-out SECONDS\n"
         "                        fade it out over its last SECONDS, to silence\n"
         "      --loudness LUFS   bring the excerpt to an integrated loudness of\n"
         "                        LUFS, from -70 to 0 (EBU R128), less where its\n"
         "                        true peak would pass -1 dBTP; the loudness before\n"
         "                        and after is printed on standard error\n"
         "      --list-models     print the model names that the dialog offers:\n"
         "                        the maker's current list, or the built-in one\n"
         "                        when it cannot be downloaded\n"
         "  -h, --help            show this help and exit\n"
         "      --version         show the version and exit\n"
         "\n"
         "INPUT is the song: an MP3 or WAV file, as its extension says, or a\n"
         "FLAC, M4A, MP4, AAC, Ogg, Opus, AIFF or WavPack file (.flac, .m4a, .mp4,\n"
         ".aac, .ogg, .oga, .opus, .aif, .aiff, .wv), decoded by its content; or\n"
         "'-' for standard input, whose content says which it is.\n"
         "OUTPUT is an existing folder, or a path ending in '/', that receives\n"
         "usersound.dat or opening.dat; or the output file, named NAME.dat; or\n"
         "'-' for standard output, which is then no terminal.  It is never the\n"
         "input itself.  Messages are written to standard error as\n"
         "\"CAPTION: TEXT\".  The MP3 decoder's trace lines go to standard\n"
         "output beside a file; when it does not take them, they are lost and the\n"
         "conversion goes on.\n"
         "\n"
         "Example: the chorus at 1:05, faded out over 2 s, at -14 LUFS:\n"
         "  sonvexa-convert --start 1:05 --fade-out 2 --loudness -14 song.mp3 /media/sd/\n"
         "\n"
         "Exit status: 0 the file was written, 1 the conversion failed,\n"
         "2 usage error.\n";
}

namespace {

// kLatestTimeSeconds as the user may write it.
constexpr char kLatestTimeText[] = "24:00:00";
// Ties the printed limit to the constant at compile time, so a change to kLatestTimeSeconds stops
// the build until kLatestTimeText follows it.
static_assert(kLatestTimeSeconds == 24 * 60 * 60);

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Why a value with a decimal comma is refused: "1,500" may as well mean
// fifteen hundred.
constexpr char kDecimalPointHint[] = " (write the decimal point as '.')";

// The option that getopt_long just rejected, quoted as the user wrote it: a
// long one by its name without any value, a short one by its letter.  A '-'
// among short options ("-y-y") is named with its argument, since '--' would
// read as the end of the options.  `before` is optind before the call: a
// long option always ends its argument, while a short one may be followed by
// more letters of the same argument, and then optind has not moved on.
std::string RejectedOption(char** argv, int before) {
  // When optind moved on, the rejected option ended its argument, so the word the user typed is
  // argv[optind - 1].
  if (optind > before) {
    const std::string_view written = argv[optind - 1];
    // Anything from '=' on is dropped, so '--overwrite=1' is quoted as '--overwrite'.
    if (written.starts_with("--")) return Quoted(written.substr(0, written.find('=')));
  }
  // When optind did not move, the short option lies inside argv[optind], which getopt_long is
  // still scanning letter by letter.
  if (optopt == '-') return "'-' in " + Quoted(argv[optind > before ? optind - 1 : optind]);
  // Otherwise the letter alone is quoted, as '-x'.
  return Quoted(std::string("-") + static_cast<char>(optopt));
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  // Every long option maps to a letter that the switch handles. L, V, S, I, O and U are not in the
  // short-option string, so those options can only be given by name.
  static const option kLongOptions[] = {
      {"model", required_argument, nullptr, 'm'},
      {"kind", required_argument, nullptr, 'k'},
      {"overwrite", no_argument, nullptr, 'y'},
      {"help", no_argument, nullptr, 'h'},
      {"list-models", no_argument, nullptr, 'L'},
      {"version", no_argument, nullptr, 'V'},
      {"start", required_argument, nullptr, 'S'},
      {"fade-in", required_argument, nullptr, 'I'},
      {"fade-out", required_argument, nullptr, 'O'},
      {"loudness", required_argument, nullptr, 'U'},
      {nullptr, 0, nullptr, 0},
  };
  ConvertOptions options;
  optind = 0;  // start afresh (GNU getopt)
  opterr = 0;  // the caller reports errors in its own words
  for (;;) {
    // Recorded before each call so that RejectedOption can tell whether the rejected option ended
    // its argument.
    const int before = optind;
    // The leading ':' makes getopt_long return ':' instead of '?' for a missing value, so a
    // missing value and an unknown option get different messages.
    const int option = getopt_long(argc, argv, ":m:k:yh", kLongOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'm':
        options.model = optarg;
        break;
      case 'k':
        // Only the exact words match; 'User' or a prefix such as 'u' is a usage error.
        if (std::string_view(optarg) == "user") {
          options.kind = SoundKind::kUserSound;
        } else if (std::string_view(optarg) == "opening") {
          options.kind = SoundKind::kOpening;
        } else {
          return UsageError{"unknown kind '" + std::string(optarg) +
                            "' (expected 'user' or 'opening')"};
        }
        break;
      case 'y':
        options.overwrite = true;
        break;
      case 'S':
        // Each --start sets suggestStart afresh, so the last --start wins: '--start auto --start
        // 1:05' begins at 65 s and suggests nothing.
        options.suggestStart = std::string_view(optarg) == "auto";
        if (options.suggestStart) {
          options.excerpt.startSeconds = 0.0;
        } else if (const std::expected<double, TimeError> time = ParseTime(optarg)) {
          options.excerpt.startSeconds = *time;
        } else if (time.error() == TimeError::kTooLate) {
          return UsageError{"the start '" + std::string(optarg) + "' is later than " +
                            kLatestTimeText + ", the latest start accepted"};
        } else if (time.error() == TimeError::kDecimalComma) {
          return UsageError{"invalid start '" + std::string(optarg) + "'" + kDecimalPointHint};
        } else {
          return UsageError{"invalid start '" + std::string(optarg) +
                            "' (expected seconds or [hh:]mm:ss[.fff])"};
        }
        break;
      case 'I':
      case 'O': {
        // Both fades share one parse and differ only in the field they write and the name used in
        // their messages.
        const std::string name = option == 'I' ? "fade-in" : "fade-out";
        // A fade's time reads as a start's, so that every time the program
        // prints reads back.
        if (const std::expected<double, TimeError> seconds = ParseTime(optarg)) {
          (option == 'I' ? options.excerpt.fadeInSeconds : options.excerpt.fadeOutSeconds) =
              *seconds;
        } else if (seconds.error() == TimeError::kTooLate) {
          // A fade has the same 24-hour ceiling as a start, and here it is worded as longer than
          // any excerpt.
          return UsageError{"the " + name + " '" + optarg + "' is longer than any excerpt"};
        } else if (seconds.error() == TimeError::kDecimalComma) {
          return UsageError{"invalid " + name + " '" + optarg + "'" + kDecimalPointHint};
        } else {
          return UsageError{"invalid " + name + " '" + optarg + "' (expected seconds, not negative)"};
        }
        break;
      }
      case 'U':
        // Below -70 LUFS the meter finds nothing to measure; above 0 the
        // true-peak ceiling holds nearly every sound back anyway.
        if (const std::expected<double, NumberError> lufs = ParseLoudness(optarg);
            lufs && *lufs >= kLowestLoudnessTarget && *lufs <= kHighestLoudnessTarget) {
          options.excerpt.loudness = *lufs;
        } else if (!lufs && lufs.error() == NumberError::kDecimalComma) {
          return UsageError{"invalid loudness '" + std::string(optarg) + "'" + kDecimalPointHint};
        } else {
          return UsageError{"invalid loudness '" + std::string(optarg) +
                            "' (expected LUFS from -70 to 0, for example -14)"};
        }
        break;
      case 'h':
        // Help, the model list and the version return at once, so options and operands after them,
        // even bad ones, are never examined.
        return HelpRequest{};
      case 'L':
        return ListModelsRequest{};
      case 'V':
        return VersionRequest{};
      case ':':
        // Reached for an option that requires a value but came last with none: a trailing '-m'
        // gives "option '-m' needs a value".
        return UsageError{"option " + RejectedOption(argv, before) + " needs a value"};
      default: {
        const std::string rejected = RejectedOption(argv, before);
        // getopt_long names a long option of ours by its letter when it was
        // given a value it does not take.
        if (optopt != 0 && rejected.starts_with("'--")) {
          return UsageError{"option " + rejected + " takes no value"};
        }
        return UsageError{"unknown option " + rejected};
      }
    }
  }
  // GNU getopt_long moves the operands behind the options, so options written after INPUT are
  // still parsed, and the operands start at optind.
  const int operands = argc - optind;
  // A single operand is taken as INPUT, so only OUTPUT is reported missing.
  if (operands < 2) return UsageError{operands == 0 ? "missing INPUT and OUTPUT" : "missing OUTPUT"};
  if (operands > 2) return UsageError{"too many operands"};
  options.input = argv[optind];
  options.output = argv[optind + 1];
  // Reached only when every option was valid and exactly two operands remain; a lone '-' is not an
  // option to getopt_long and counts as an operand.
  return options;
}
