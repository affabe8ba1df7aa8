// The model name of -m: a name that looks like a 32 kHz model's is refused
// with a hint, since writing it at 44.1 kHz would play 27 % slow on the
// device; the names the program knows go silently, others with a note.
#include "cli/model_name_check.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

struct RefusedName {
  const char* name;
  const char* model;  // UTF-8, as on the command line
  const char* hint;   // the model it looks like
};

struct AcceptedName {
  const char* name;
  const char* model;
  bool note;  // with the note that it is not in the built-in list
  std::uint32_t rate;  // of its profile
};

std::string Refusal(const char* model, const char* canonical) {
  return std::string("unknown model '") + model + "' (did you mean " + canonical + "?)";
}

TEST(ModelNameCheckTest, NamesThatDifferFromA32kModelOnlyInLookAreRefused) {
  const RefusedName cases[] = {
      {"lower case", "kiru413p", "KIRU413P"},
      {"mixed case", "Kiru513n", "KIRU513N"},
      {"space inside", "KIRU 413P", "KIRU413P"},
      {"space inside, lower case", "kiru 413p", "KIRU413P"},
      {"space before the last letter", "KIRU413 P", "KIRU413P"},
      {"spaces around", " KIRU513P\t", "KIRU513P"},
      {"tab and line feed inside", "KIRU\t413\nP", "KIRU413P"},
      {"no-break space inside", "KIRU\u00A0413P", "KIRU413P"},
      {"ideographic space inside", "KIRU\u3000413P", "KIRU413P"},
      {"zero-width space inside", "KIRU413\u200BP", "KIRU413P"},
      {"full-width", "\uFF2B\uFF29\uFF32\uFF35\uFF14\uFF11\uFF13\uFF30", "KIRU413P"},
      {"full-width lower case with a space",
       "\uFF4B\uFF49\uFF52\uFF55 \uFF15\uFF11\uFF13\uFF4E", "KIRU513N"},
      {"half full-width", "KIRU\uFF14\uFF11\uFF13p", "KIRU413P"},
  };
  for (const RefusedName& c : cases) {
    const auto result = CheckModelName(c.model);
    const auto* error = std::get_if<UsageError>(&result);
    ASSERT_NE(error, nullptr) << c.name;
    EXPECT_EQ(error->message, Refusal(c.model, c.hint)) << c.name;
  }
}

TEST(ModelNameCheckTest, KnownNamesGoSilentlyAndOthersWithANote) {
  const AcceptedName cases[] = {
      {"a 32 kHz model", "KIRU413P", false, 32000},
      {"another 32 kHz model", "KIRU513N", false, 32000},
      {"in the built-in list", "KM520S", false, 44100},
      {"the built-in list's catch-all", "その他製品", false, 44100},
      {"a 44.1 kHz model in lower case", "km520s", true, 44100},
      {"a model of the downloaded list", "KM720S", true, 44100},
      {"a 32 kHz name with a letter more", "KIRU413PX", true, 44100},
      {"a 32 kHz name with a letter less", "KIRU413", true, 44100},
      {"a 32 kHz name with a hyphen", "KIRU-413P", true, 44100},
  };
  for (const AcceptedName& c : cases) {
    const auto result = CheckModelName(c.model);
    const auto* accepted = std::get_if<AcceptedModelName>(&result);
    ASSERT_NE(accepted, nullptr) << c.name;
    EXPECT_EQ(accepted->note.empty(), !c.note) << c.name << ": " << accepted->note;
    EXPECT_EQ(accepted->profile.sampleRate, c.rate) << c.name;
  }
}

TEST(ModelNameCheckTest, NamesOfWhiteSpaceAloneAreEmpty) {
  for (const char* model : {"", "   ", "\t\n", "\u3000", "\u200B"}) {
    const auto result = CheckModelName(model);
    const auto* error = std::get_if<UsageError>(&result);
    ASSERT_NE(error, nullptr) << model;
    EXPECT_EQ(error->message, "the model name is empty");
  }
}

}  // namespace
