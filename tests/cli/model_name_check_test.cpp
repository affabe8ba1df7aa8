// The model name of -m: a name that looks like a 32 kHz model's, or is one
// slip away from one, is refused with a hint, since writing it at 44.1 kHz
// would play 27 % slow on the device; the names the program knows go
// silently, others with a note.
#include "cli/model_name_check.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "os/text/text_encoding.h"
#include "productlist/model_list.h"

namespace {

// The refusal message must repeat the model exactly as typed and name the hint.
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

// For example, Refusal("kiru413p", "KIRU413P") gives "unknown model 'kiru413p' (did you mean
// KIRU413P?)".
std::string Refusal(const std::string& model, const char* canonical) {
  return "unknown model '" + model + "' (did you mean " + canonical + "?)";
}

// To pass, the result must be an AcceptedModelName, its note must be non-empty exactly when one is
// expected, and its profile must have the expected sample rate.
void ExpectAccepted(const std::string& model, bool note, std::uint32_t rate,
                    const std::string& name) {
  const auto result = CheckModelName(model);
  const auto* accepted = std::get_if<AcceptedModelName>(&result);
  // A fatal assertion in this void helper returns only from the helper, so the caller goes on to
  // its next row.
  ASSERT_NE(accepted, nullptr) << name;
  EXPECT_EQ(accepted->note.empty(), !note) << name << ": " << accepted->note;
  EXPECT_EQ(accepted->profile.sampleRate, rate) << name;
}

TEST(ModelNameCheckTest, NamesThatLookLikeA32kModelOrAreOneSlipAwayAreRefused) {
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
      // Look-alikes from other scripts.
      {"Cyrillic Er", "KIRU413\u0420", "KIRU413P"},
      {"Greek Kappa", "\u039AIRU413P", "KIRU413P"},
      {"Cyrillic Ka, Byelorussian I and Er", "\u041A\u0406RU513\u0420", "KIRU513P"},
      {"Greek small kappa and Cyrillic small er", "\u03BAiru413\u0440", "KIRU413P"},
      // 1, l, I and | look alike.
      {"small L for 1", "KIRU4l3P", "KIRU413P"},
      {"small L for 1, looking like the other", "KIRU5l3N", "KIRU513N"},
      {"1 for I", "K1RU513N", "KIRU513N"},
      {"vertical line for 1", "KIRU4|3P", "KIRU413P"},
      // One edit.
      {"two digits swapped", "KIRU431P", "KIRU413P"},
      {"two letters swapped", "KIUR513N", "KIRU513N"},
      {"last letter dropped", "KIRU413", "KIRU413P"},
      {"letter dropped inside", "KRU513P", "KIRU513P"},
      {"digit added", "KIRU4133P", "KIRU413P"},
      {"letter added at the end", "KIRU413PX", "KIRU413P"},
      {"hyphen added", "KIRU-413P", "KIRU413P"},
      {"digit replaced", "KIRU412P", "KIRU413P"},
      {"last letter replaced, near two models", "KIRU513X", "KIRU513P"},
      // A look-alike and an edit.
      {"I for 1, last letter dropped", "KIRU4I3", "KIRU413P"},
      {"lower case, small L for 1, last letter dropped", "kiru4l3", "KIRU413P"},
      {"Cyrillic Er, a digit swapped", "KIRU431\u0420", "KIRU413P"},
      {"full-width, a digit dropped", "\uFF2B\uFF29\uFF32\uFF35\uFF14\uFF13\uFF30", "KIRU413P"},
  };
  for (const RefusedName& c : cases) {
    const auto result = CheckModelName(c.model);
    const auto* error = std::get_if<UsageError>(&result);
    ASSERT_NE(error, nullptr) << c.name;
    // The message keeps the raw input, tabs, line feeds and non-ASCII letters included, so the
    // expected text is built from c.model itself.
    EXPECT_EQ(error->message, Refusal(c.model, c.hint)) << c.name;
  }
}

TEST(ModelNameCheckTest, ExactNamesOfThe32kModelsAndTheBuiltInListGoSilently) {
  // Each exact 32 kHz name must pass with no note and a 32000 Hz profile.
  for (std::string_view model : k32kModelNames) {
    ExpectAccepted(std::string(model), false, 32000, std::string(model));
  }
  // The built-in list is stored as UTF-16 and is converted to UTF-8, the form the command line
  // gives.
  for (std::u16string_view model : kBuiltInModelList) {
    if (model.empty()) continue;  // a blank slot, not a name
    ExpectAccepted(os::Utf16ToUtf8(model), false, 44100, os::Utf16ToUtf8(model));
  }
}

TEST(ModelNameCheckTest, OtherNamesGoWithANoteAt44100Hz) {
  // Only exact names go silently: "km520s" gets a note even though KM520S is built in. A name two
  // edits from a 32 kHz model is accepted at 44100 rather than refused.
  const AcceptedName cases[] = {
      {"a 44.1 kHz model in lower case", "km520s", true, 44100},
      {"a model of the downloaded list", "KM720S", true, 44100},
      {"a 32 kHz name with two letters more", "KIRU413PXY", true, 44100},
      {"a 32 kHz name with two letters less", "KIRU41", true, 44100},
      {"a 32 kHz name with two letters replaced", "KIRU613Q", true, 44100},
      {"a 32 kHz name with two pairs swapped", "IKRU431P", true, 44100},
      {"another maker's name", "Sony", true, 44100},
      {"Japanese", "その他", true, 44100},
  };
  for (const AcceptedName& c : cases) ExpectAccepted(c.model, c.note, c.rate, c.name);
}

TEST(ModelNameCheckTest, NamesOfWhiteSpaceAloneAreEmpty) {
  // The zero-width and ideographic spaces count as white space too, so each of these names is
  // empty once the white space is dropped.
  for (const char* model : {"", "   ", "\t\n", "\u3000", "\u200B"}) {
    const auto result = CheckModelName(model);
    const auto* error = std::get_if<UsageError>(&result);
    ASSERT_NE(error, nullptr) << model;
    // An empty name gets this message alone, with no hint.
    EXPECT_EQ(error->message, "the model name is empty");
  }
}

}  // namespace
