// The buyer-matching colours as a table of listing and contact pairs, the sides read from
// datasets, and the price band of finding buyers.
#include "data/contacts/BuyerMatchColour.h"

#include "db/MemDataset.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace BuyerMatchColourTest {

// Passed to GetColour as the result for "no match". It equals none of the match shades, so a
// fallback cannot be mistaken for a match.
const QColor kWindow(250, 250, 250);

struct ColourCase {
  const char *name;
  TMatchListing listing;
  TMatchContact contact;
  // Which of the three tests may colour the row, in the order requirements, price, bedrooms.
  TRainbowSwitches on;
  QColor expected;
};
void PrintTo(const ColourCase &c, std::ostream *os) { *os << c.name; }

// A template, so that the colour cases and the price band cases share one naming function; it
// needs only a member called name.
template <class P>
std::string colourCaseName(const ::testing::TestParamInfo<P> &row) {
  return row.param.name;
}

class RowColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(RowColour, IsTheMatchsShade) {
  const ColourCase &c = GetParam();
  // Comparing names makes a failure print as #rrggbb text. The name leaves out the alpha channel,
  // so only red, green and blue are checked.
  EXPECT_EQ(GetColour(c.listing, c.contact, c.on, kWindow).name(), c.expected.name());
}

constexpr TRainbowSwitches kReq{true, false, false};
constexpr TRainbowSwitches kPrice{false, true, false};
constexpr TRainbowSwitches kBeds{false, false, true};
constexpr TRainbowSwitches kAll{true, true, true};

// Builds an open listing. The one closed listing among the cases is written out with braces
// instead.
TMatchListing listing(const char *req, qint64 price, qint64 beds) { return {true, req, price, beds}; }

// Each shared code takes 32 from red and blue: one gives 232, two 200, three 168, and four or more
// stay at 136. Case and blanks around a code do not matter, but codes must match whole: HSE shares
// nothing with HS or SE.
INSTANTIATE_TEST_SUITE_P(
    Requirements, RowColour,
    ::testing::Values(
        ColourCase{"TwoInCommonAnyCase", listing("FB,HS,GA", 0, 0), {"hs, ga,XX", 0, 0}, kReq, QColor(200, 255, 200)},
        ColourCase{"One", listing("FB", 0, 0), {"fb", 0, 0}, kReq, QColor(232, 255, 232)},
        ColourCase{"Three", listing("A,B,C", 0, 0), {"C,B,A", 0, 0}, kReq, QColor(168, 255, 168)},
        ColourCase{"FiveIsFourOrMore", listing("A,B,C,D,E", 0, 0), {"A,B,C,D,E", 0, 0}, kReq, QColor(136, 255, 136)},
        ColourCase{"WholeCodesOnly", listing("HSE", 0, 0), {"HS,SE", 0, 0}, kReq, kWindow},
        ColourCase{"NoneInCommon", listing("FB", 0, 0), {"XX", 0, 0}, kReq, kWindow},
        ColourCase{"SwitchedOff", listing("FB", 100000, 3), {"FB", 100000, 3}, {}, kWindow}),
    colourCaseName<ColourCase>);

// The gap is the difference in either direction divided by the listing's price. At 0.05 the shade
// is 168, and it pales by 16 for each further 0.05 until 0.30 gives no match. For 200000 and
// 150000 the gap is 50000/200000 = 0.25, hence 232; measured by the contact's price it would be a
// third and give no colour. A price of 0 on either side means none is known, so nothing is
// compared.
INSTANTIATE_TEST_SUITE_P(
    Price, RowColour,
    ::testing::Values(
        ColourCase{"GapFiveHundredths", listing("", 100000, 0), {"", 95000, 0}, kPrice, QColor(255, 168, 168)},
        ColourCase{"GapExactlyTenth", listing("", 100000, 0), {"", 110000, 0}, kPrice, QColor(255, 184, 184)},
        ColourCase{
            "GapExactlyFifteenHundredths", listing("", 100000, 0), {"", 115000, 0}, kPrice, QColor(255, 200, 200)},
        ColourCase{"GapExactlyFifth", listing("", 100000, 0), {"", 80000, 0}, kPrice, QColor(255, 216, 216)},
        ColourCase{"GapQuarter", listing("", 100000, 0), {"", 75000, 0}, kPrice, QColor(255, 232, 232)},
        ColourCase{"GapExactlyThreeTenths", listing("", 100000, 0), {"", 130000, 0}, kPrice, kWindow},
        // Relative to the listing's price, not the contact's: 200000 against 100000.
        ColourCase{"GapIsOfTheListingsPrice", listing("", 200000, 0), {"", 150000, 0}, kPrice, QColor(255, 232, 232)},
        ColourCase{"ContactWithoutPrice", listing("", 100000, 0), {"", 0, 0}, kPrice, kWindow},
        ColourCase{"ListingWithoutPrice", listing("", 0, 0), {"", 100000, 0}, kPrice, kWindow}),
    colourCaseName<ColourCase>);

// Zero bedrooms means not stated. A listing with 0 and a contact with 1 therefore do not count as
// one apart, and the row keeps the window colour.
INSTANTIATE_TEST_SUITE_P(
    Bedrooms, RowColour,
    ::testing::Values(ColourCase{"Equal", listing("", 0, 3), {"", 0, 3}, kBeds, QColor(200, 200, 255)},
                      ColourCase{"OneFewer", listing("", 0, 3), {"", 0, 2}, kBeds, QColor(232, 232, 255)},
                      ColourCase{"OneMore", listing("", 0, 3), {"", 0, 4}, kBeds, QColor(232, 232, 255)},
                      ColourCase{"TwoApart", listing("", 0, 3), {"", 0, 5}, kBeds, kWindow},
                      ColourCase{"ContactWithout", listing("", 0, 3), {"", 0, 0}, kBeds, kWindow},
                      ColourCase{"ListingWithout", listing("", 0, 0), {"", 0, 1}, kBeds, kWindow}),
    colourCaseName<ColourCase>);

// The tests run as requirements, price, bedrooms, and a later match replaces an earlier colour. A
// later test that finds no match leaves the colour alone: with a price gap of 1.0 and bedrooms
// three apart, the green of one shared code remains. A closed listing skips all three.
INSTANTIATE_TEST_SUITE_P(
    Together, RowColour,
    ::testing::Values(
        ColourCase{"ClosedListingIsWindowColour", {false, "FB", 100000, 3}, {"FB", 100000, 3}, kAll, kWindow},
        ColourCase{"BedroomsWinOverPriceAndRequirements",
                   listing("FB", 100000, 3),
                   {"FB", 100000, 3},
                   kAll,
                   QColor(200, 200, 255)},
        ColourCase{
            "PriceWinsOverRequirements", listing("FB", 100000, 3), {"FB", 100000, 0}, kAll, QColor(255, 168, 168)},
        ColourCase{"LaterTestWithoutMatchKeepsEarlier",
                   listing("FB", 100000, 3),
                   {"FB", 200000, 6},
                   kAll,
                   QColor(232, 255, 232)}),
    colourCaseName<ColourCase>);

// ---- The sides from datasets

TEST(BuyerMatchSides, ReadFromTheRowsWithFloatsRoundedAndNullsZero) {
  db::MemDataset listings;
  listings.addField("BuyerReq", db::FieldType::Alpha, 60)
      .addField("CurrPrice", db::FieldType::Number)
      .addField("Bedrooms", db::FieldType::Number);
  // A dataset that is missing or not yet open gives a listing marked as not open, which GetColour
  // answers with the window colour.
  EXPECT_FALSE(MatchListingOf(&listings).Open);  // not open
  EXPECT_FALSE(MatchListingOf(nullptr).Open);
  listings.open();
  ASSERT_TRUE(listings.append());
  listings.field("BuyerReq").setValue("FB,HS");
  // A fraction on purpose: 99999.6 must round to 100000 and not be cut to 99999. Bedrooms is never
  // set, so it stays null and must read as 0.
  listings.field("CurrPrice").setValue(99999.6);
  ASSERT_TRUE(listings.post());
  const TMatchListing l = MatchListingOf(&listings);
  EXPECT_TRUE(l.Open);
  EXPECT_EQ(l.BuyerReq, "FB,HS");
  EXPECT_EQ(l.Price, 100000);
  EXPECT_EQ(l.Bedrooms, 0);

  db::MemDataset contacts;
  contacts.addField("LookingFor", db::FieldType::Alpha, 60)
      .addField("Price", db::FieldType::Number)
      .addField("Bedrooms", db::FieldType::Number);
  contacts.open();
  ASSERT_TRUE(contacts.append());
  // Price is left null here, which must read as 0, the value that the price test treats as no
  // price.
  contacts.field("LookingFor").setValue("hs");
  contacts.field("Bedrooms").setValue(3.0);
  ASSERT_TRUE(contacts.post());
  const TMatchContact c = MatchContactOf(contacts);
  EXPECT_EQ(c.LookingFor, "hs");
  EXPECT_EQ(c.Price, 0);
  EXPECT_EQ(c.Bedrooms, 3);
  // Joins both halves: the sides read from the datasets share one code, HS, regardless of case,
  // and so give the shade for a single match.
  EXPECT_EQ(GetColour(l, c, kReq, kWindow), QColor(232, 255, 232));
}

// ---- Find buyers' price band

struct BandCase {
  const char *name;
  qint64 price;
  // False means that no range is returned at all; from and to are then not looked at.
  bool band;
  std::int32_t from, to;
};
void PrintTo(const BandCase &c, std::ostream *os) { *os << c.name; }

class FindBuyersBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(FindBuyersBand, IsASixthEitherSide) {
  const std::optional<TNumRange> range = FindBuyersPriceRange(GetParam().price);
  // Fatal on a mismatch, because the lines below dereference the optional.
  ASSERT_EQ(range.has_value(), GetParam().band);
  if (!range)
    return;
  EXPECT_EQ(range->Active, 1);
  EXPECT_EQ(range->From, GetParam().from);
  EXPECT_EQ(range->To, GetParam().to);
  EXPECT_EQ(range->Mode, 1);
}

// A sixth of the price, rounded down, is taken off and added on: 100001 / 6 gives 16666, so the
// band runs from 83335 to 116667. For 2100000000 the upper end would be 2450000000, which does not
// fit 32 bits and is held at 2147483647.
INSTANTIATE_TEST_SUITE_P(Prices, FindBuyersBand,
                         ::testing::Values(BandCase{"At120000", 120000, true, 100000, 140000},
                                           BandCase{"At100001RoundsTheSixthDown", 100001, true, 83335, 116667},
                                           BandCase{"NoPriceLeavesTheRange", 0, false, 0, 0},
                                           BandCase{"BeyondTheRangesNumbers", 2100000000, true, 1750000000,
                                                    2147483647}),
                         colourCaseName<BandCase>);

}  // namespace BuyerMatchColourTest
