/*
 * Tests ParseProductList, which appends one ProductEntry per line of UTF-16 text using the line's
 * first comma-separated field as the model name, and ModelListItems, which turns a download
 * outcome and such a list into the names offered. Table cases compare the returned flag (whether
 * the whole text was read) and the full resulting list.
 */
#include "productlist/product_list_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/text/text_encoding.h"
#include "productlist/model_list.h"

// Prints an entry as its name converted to UTF-8 in quotes, so a failed comparison of entry
// vectors shows readable names, non-ASCII ones included.
void PrintTo(const ProductEntry& entry, std::ostream* out) {
  *out << "{\"" << os::Utf16ToUtf8(entry.modelName) << "\"}";
}

namespace {

struct ParseCase {
  const char* label;
  std::u16string text;
  bool whole;  // the whole text was read
  std::vector<ProductEntry> entries;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.label; }

// Sets only modelName and leaves every other member at its default, so expected and parsed entries
// match only if the parser sets nothing else that equality compares.
ProductEntry Named(std::u16string name) { return {.modelName = std::move(name)}; }

// Builds a field of exactly count letters to probe the length limit: 259 still parses, 260 makes
// the parse stop.
std::u16string Letters(std::size_t count) { return std::u16string(count, u'a'); }

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, MakesTheEntries) {
  std::vector<ProductEntry> list;
  EXPECT_EQ(ParseProductList(list, GetParam().text), GetParam().whole);
  EXPECT_EQ(list, GetParam().entries);
}

// CR LF or a bare LF ends a line, and a final line needs no end. A lone CR, quotes, blanks and a
// byte order mark stay in the name, and an empty line gives an empty name. The text ends at its
// first NUL, so that case passes length 20 (19 characters plus the literal's closing NUL) to keep
// the rest. A field of 260 units returns false, even one after the first field, and that whole
// line is dropped.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTest,
    testing::Values(
        ParseCase{"TwoCrLfLines", u"KIRU413P\r\nKM520S\r\n", true,
                  {Named(u"KIRU413P"), Named(u"KM520S")}},
        ParseCase{"LastLineWithoutLineEnd", u"KIRU413P\r\nKM520S", true,
                  {Named(u"KIRU413P"), Named(u"KM520S")}},
        ParseCase{"NoLineFeedAtAll", u"KM520S", true, {Named(u"KM520S")}},
        ParseCase{"BareLineFeedsKeepTheLastLetter", u"KIRU413P\nKM520S\n", true,
                  {Named(u"KIRU413P"), Named(u"KM520S")}},
        ParseCase{"EmptyLine", u"\r\n", true, {Named(u"")}},
        ParseCase{"LineFeedAtTheStart", u"\nKM520S\r\n", true, {Named(u""), Named(u"KM520S")}},
        ParseCase{"FourFields", u"KIRU413P,second,third,fourth\r\n", true,
                  {Named(u"KIRU413P")}},
        ParseCase{"CommaDoesNotStopTheNextLine", u"KIRU413P,second\r\nKM520S\r\n", true,
                  {Named(u"KIRU413P"), Named(u"KM520S")}},
        ParseCase{"QuotesStay", u"\"KM520S\",\"a,b\"\r\n", true,
                  {Named(u"\"KM520S\"")}},
        ParseCase{"BlanksStay", u" KM520S\t, two \r\n", true, {Named(u" KM520S\t")}},
        ParseCase{"ByteOrderMarkStays", u"\uFEFFKM520S\r\n", true, {Named(u"\uFEFFKM520S")}},
        ParseCase{"CarriageReturnInsideAField", u"KM\r520S\r\n", true, {Named(u"KM\r520S")}},
        ParseCase{"CarriageReturnAtTheVeryEnd", u"KM520S\r", true, {Named(u"KM520S\r")}},
        ParseCase{"TrailingCommaOnTheLastLine", u"KM520S,", true, {Named(u"KM520S")}},
        ParseCase{"JapaneseName", u"その他製品,説明\r\n", true, {Named(u"その他製品")}},
        ParseCase{"EmptyText", u"", true, {}},
        ParseCase{"TextEndsAtItsFirstNul", std::u16string(u"KM520S\r\n\0KIRU413P\r\n", 20), true,
                  {Named(u"KM520S")}},
        ParseCase{"Field259ThenComma", Letters(259) + u",x\r\n", true, {Named(Letters(259))}},
        ParseCase{"Field260ThenCommaStops", u"KM520S\r\n" + Letters(260) + u",x\r\nKIRU413P\r\n",
                  false, {Named(u"KM520S")}},
        ParseCase{"Field259ThenCrLf", Letters(259) + u"\r\n", true, {Named(Letters(259))}},
        ParseCase{"Field260ThenCrLfStops", u"KM520S\r\n" + Letters(260) + u"\r\n", false,
                  {Named(u"KM520S")}},
        ParseCase{"Field259ThenBareLineFeed", Letters(259) + u"\n", true, {Named(Letters(259))}},
        ParseCase{"Field260ThenBareLineFeedStops", Letters(260) + u"\n", false, {}},
        ParseCase{"LastLineOf260Stops", u"KM520S\r\n" + Letters(260), false, {Named(u"KM520S")}},
        ParseCase{"SecondFieldOf259", u"KM520S," + Letters(259) + u"\r\n", true, {Named(u"KM520S")}},
        ParseCase{"SecondFieldOf260Stops", u"KM520S," + Letters(260) + u"\r\n", false, {}},
        ParseCase{"RecordsOfThreeFieldsAndOne", u"A,b,c\r\nB\r\n", true,
                  {Named(u"A"), Named(u"B")}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.label); });

// The parser appends: an entry already in the list stays first and is not cleared.
TEST(ParseProductListTest, AppendsAfterTheEntriesAlreadyThere) {
  std::vector<ProductEntry> list = {Named(u"first")};
  ASSERT_TRUE(ParseProductList(list, u"KM520S\r\n"));
  EXPECT_EQ(list, (std::vector<ProductEntry>{Named(u"first"), Named(u"KM520S")}));
}

// With a successful download the items are the parsed names in file order, and a blank line
// becomes an empty item.
TEST(ModelListItemsTest, DownloadedListGivesItsNamesInOrder) {
  std::vector<ProductEntry> list;
  ASSERT_TRUE(ParseProductList(list, u"KIRU413P,x\r\n\r\nKM520S\r\n"));
  EXPECT_EQ(ModelListItems(true, list),
            (std::vector<std::u16string>{u"KIRU413P", u"", u"KM520S"}));
}

TEST(ModelListItemsTest, DownloadedEmptyListOffersNothing) {
  EXPECT_TRUE(ModelListItems(true, {}).empty());
}

// On a failed download the given list is ignored and four fixed items come back, the last two
// empty.
TEST(ModelListItemsTest, FailedDownloadOffersTheFourBuiltInSlots) {
  EXPECT_EQ(ModelListItems(false, {Named(u"ignored")}),
            (std::vector<std::u16string>{u"KM520S", u"その他製品", u"", u""}));
}

}  // namespace
