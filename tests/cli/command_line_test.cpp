// The command line of sonvexa-convert, parsed: every form of the options,
// the requests that stop before converting, each usage error's words, and
// the starts that the excerpt window reads too.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/excerpt.h"
#include "support/typed_start_texts.h"

namespace {

// `arguments` (after the program's name) parsed.
CommandLine Parse(const std::vector<std::string>& arguments) {
  // The program's name goes first because ParseCommandLine reads the arguments after argv[0], so
  // {"a", "b"} becomes argc 3.
  std::vector<std::string> all = {"sonvexa-convert"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  // Each char* points into a string held by `all`, which lives until ParseCommandLine returns;
  // data() on a non-const std::string gives a writable char*, as main's argv is.
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  // The closing null pointer matches the argv[argc] == nullptr that main receives, but it is not
  // counted in argc.
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(all.size()), argv.data());
}

// What a parse gave, in one line.
std::string Describe(const CommandLine& parsed) {
  // CommandLine is a variant. A convert result is written with its model and kind, with -y only
  // when overwrite is set, and with both operands in brackets so that empty operands still show as
  // [].
  if (const auto* options = std::get_if<ConvertOptions>(&parsed)) {
    return "convert -m " + options->model + " -k " +
           (options->kind == SoundKind::kOpening ? "opening" : "user") + (options->overwrite ? " -y" : "") +
           " [" + options->input + "] [" + options->output + "]";
  }
  // Help and list-models requests carry nothing to show, so one word each is enough.
  if (std::holds_alternative<HelpRequest>(parsed)) return "help";
  if (std::holds_alternative<ListModelsRequest>(parsed)) return "list models";
  // Any other result is taken to be a UsageError; if the variant held some other alternative,
  // std::get would throw std::bad_variant_access and the test would fail.
  return "usage error: " + std::get<UsageError>(parsed).message;
}

// One row of the table: its test name, the arguments to parse, and the one-line result expected
// from Describe.
struct CommandLineCase {
  const char* label;
  std::vector<std::string> arguments;  // after the program's name
  std::string parsed;                  // as Describe() gives it
};

// With this, gtest prints the row's label instead of the struct's raw bytes when a row fails.
void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.label; }

// The fixture has no state of its own; every row comes from the table below.
class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

// The rows run one after another in one process, so each parse also shows
// that the one before left nothing behind.
TEST_P(CommandLineTest, ParsesAsTheUserMeantIt) {
  // Comparing the whole line checks the model, the kind, the flag and both operands in one step.
  EXPECT_EQ(Describe(Parse(GetParam().arguments)), GetParam().parsed);
}

// The rows show the defaults KM520S and user, that the last value of an option wins, and that
// arguments are read left to right. An unknown option before --help is an error, but --help before
// an unknown option is help. The lambda turns each label into the test's name, so every label must
// be unique and made only of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineTest,
    testing::Values(
        CommandLineCase{"Defaults", {"song.wav", "/media/sd"}, "convert -m KM520S -k user [song.wav] [/media/sd]"},
        CommandLineCase{"ShortOptions",
                        {"-m", "KIRU413P", "-k", "opening", "-y", "a.mp3", "out.dat"},
                        "convert -m KIRU413P -k opening -y [a.mp3] [out.dat]"},
        CommandLineCase{"LongOptionsWithEqualsSigns",
                        {"--model=KIRU513N", "--kind=opening", "--overwrite", "a.mp3", "b"},
                        "convert -m KIRU513N -k opening -y [a.mp3] [b]"},
        CommandLineCase{"LongOptionsWithSeparateValues",
                        {"--model", "KIRU513P", "--kind", "user", "a.mp3", "b"},
                        "convert -m KIRU513P -k user [a.mp3] [b]"},
        CommandLineCase{"ValueJoinedToTheShortOption", {"-mKIRU413P", "-kopening", "a", "b"},
                        "convert -m KIRU413P -k opening [a] [b]"},
        CommandLineCase{"ShortOptionsTogether", {"-yk", "opening", "a", "b"},
                        "convert -m KM520S -k opening -y [a] [b]"},
        CommandLineCase{"OptionsAfterTheOperands", {"a.wav", "b", "-y", "-m", "X"},
                        "convert -m X -k user -y [a.wav] [b]"},
        CommandLineCase{"LastValueCounts", {"-k", "opening", "-k", "user", "-m", "A", "-m", "B", "a", "b"},
                        "convert -m B -k user [a] [b]"},
        CommandLineCase{"DoubleDashEndsTheOptions", {"-y", "--", "-song.wav", "-y"},
                        "convert -m KM520S -k user -y [-song.wav] [-y]"},
        CommandLineCase{"JapaneseNamesPassUnchanged", {"-m", "その他製品", "曲 1.wav", "出力"},
                        "convert -m その他製品 -k user [曲 1.wav] [出力]"},
        CommandLineCase{"EmptyOperandsAreOperands", {"", ""}, "convert -m KM520S -k user [] []"},
        CommandLineCase{"Help", {"-h"}, "help"},
        CommandLineCase{"HelpAmongOtherArguments", {"a", "b", "--help", "-x"}, "help"},
        CommandLineCase{"ListModels", {"--list-models"}, "list models"},
        CommandLineCase{"ErrorBeforeHelpWins", {"-x", "--help"}, "usage error: unknown option '-x'"},
        CommandLineCase{"NoOperands", {}, "usage error: missing INPUT and OUTPUT"},
        CommandLineCase{"OneOperand", {"a.wav"}, "usage error: missing OUTPUT"},
        CommandLineCase{"ThreeOperands", {"a", "b", "c"}, "usage error: too many operands"},
        CommandLineCase{"UnknownKind", {"-k", "intro", "a", "b"},
                        "usage error: unknown kind 'intro' (expected 'user' or 'opening')"},
        CommandLineCase{"KindInCapitals", {"--kind=User", "a", "b"},
                        "usage error: unknown kind 'User' (expected 'user' or 'opening')"},
        CommandLineCase{"UnknownShortOption", {"-x", "a", "b"}, "usage error: unknown option '-x'"},
        CommandLineCase{"UnknownLongOption", {"--bogus", "a", "b"},
                        "usage error: unknown option '--bogus'"},
        CommandLineCase{"ShortOptionWithoutValue", {"a", "b", "-m"},
                        "usage error: option '-m' needs a value"},
        CommandLineCase{"LongOptionWithoutValue", {"a", "b", "--kind"},
                        "usage error: option '--kind' needs a value"},
        CommandLineCase{"UnknownLongOptionWithAValue", {"--bogus=1", "a", "b"},
                        "usage error: unknown option '--bogus'"},
        CommandLineCase{"UnknownLetterAmongShortOptions", {"--overwrite", "-xy", "a", "b"},
                        "usage error: unknown option '-x'"},
        CommandLineCase{"DashAmongShortOptions", {"-y-y", "a", "b"},
                        "usage error: unknown option '-' in '-y-y'"},
        CommandLineCase{"DashEndingAGroup", {"a", "-y-", "b"},
                        "usage error: unknown option '-' in '-y-'"},
        CommandLineCase{"ShortOptionWithoutValueAtTheEndOfAGroup", {"a", "b", "-ym"},
                        "usage error: option '-m' needs a value"},
        CommandLineCase{"ValueGivenToAFlag", {"--overwrite=yes", "a", "b"},
                        "usage error: option '--overwrite' takes no value"},
        CommandLineCase{"DecimalCommaInTheStart", {"--start", "2:00,5", "a", "b"},
                        "usage error: invalid start '2:00,5' (write the decimal point as '.')"},
        CommandLineCase{"DecimalCommaInAFade", {"--fade-out", "0,5", "a", "b"},
                        "usage error: invalid fade-out '0,5' (write the decimal point as '.')"},
        CommandLineCase{"FullWidthDecimalCommaInTheLoudness",
                        {"--loudness", "\uFF0D\uFF11\uFF14\uFF0C\uFF15", "a", "b"},
                        "usage error: invalid loudness '\uFF0D\uFF11\uFF14\uFF0C\uFF15' "
                        "(write the decimal point as '.')"}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.label); });

// Every start that the excerpt window's 開始位置 is tested with
// (tests/app/excerpt_window_test.cpp) starts at the same sample at every
// rate, or is refused.
TEST(CommandLineExcerptTest, ReadsEachTypedStartAsTheWindowDoes) {
  // kTypedStartTexts is shared with the excerpt window's test; an entry without seconds is one the
  // window refuses.
  for (const TypedStartText& typed : kTypedStartTexts) {
    const CommandLine parsed = Parse({"--start", std::string(typed.text), "a", "b"});
    // A refused start must give a usage error, not a convert that quietly uses some default start;
    // continue skips the frame check, which would have no value to compare.
    if (!typed.seconds) {
      EXPECT_TRUE(std::holds_alternative<UsageError>(parsed)) << typed.label;
      continue;
    }
    const auto* options = std::get_if<ConvertOptions>(&parsed);
    // ASSERT ends this test on any result that is not a convert, so options is never dereferenced
    // as null; Describe shows what came back instead.
    ASSERT_NE(options, nullptr) << typed.label << ": " << Describe(parsed);
    // Two rates are checked because the start frame is the seconds times the rate, rounded. For
    // example, 65.25 s is frame 2088000 at 32000 and frame 2877525 at 44100.
    for (const std::uint32_t rate : {32000u, 44100u}) {
      // llround rounds halves away from zero, so a start that falls halfway between two samples is
      // expected on the later one.
      EXPECT_EQ(ExcerptStartFrame(options->excerpt, rate),
                static_cast<std::uint64_t>(std::llround(*typed.seconds * rate)))
          << typed.label << " at " << rate;
    }
  }
}

// The loudness in every form of its minus sign.
TEST(CommandLineExcerptTest, LoudnessWithEveryMinusSign) {
  // The three forms are the ASCII hyphen-minus, U+2212 MINUS SIGN and U+FF0D FULLWIDTH
  // HYPHEN-MINUS, each put before the same digits.
  for (const std::string minus : {"-", "\u2212", "\uFF0D"}) {
    const CommandLine parsed = Parse({"--loudness", minus + "14.5", "a", "b"});
    const auto* options = std::get_if<ConvertOptions>(&parsed);
    ASSERT_NE(options, nullptr) << minus << ": " << Describe(parsed);
    // An exact comparison is sound here because -14.5 can be stored exactly as a double, so every
    // form of the minus must give the very same value.
    EXPECT_EQ(options->excerpt.loudness, -14.5) << minus;
  }
}

}  // namespace
