// The Gallery's rules apart from any dataset: price text, sale months, own sales, the sales
// period's label, quick status, new sale photo names, sort orders and the rainbow colours.
#include "data/listings/GalleryColour.h"
#include "data/listings/GalleryRules.h"

#include <gtest/gtest.h>

#include <optional>

namespace kivo {
namespace GalleryRulesTest {

// Rows of the case tables are named by their name.
struct RowName {
  // A template, so that one functor names the rows of each table here. GoogleTest needs these
  // names to be unique within a table and made of letters, digits and underscores, so keep blanks
  // and dashes out of new rows.
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P> &row) const {
    return row.param.name;
  }
};
// ... and print as it.
template <class Row>
  requires requires(const Row &r) { r.name; }
// The constraint limits this overload to types with a name member, so other types keep
// GoogleTest's own printing. It is found through the namespace of the row types, so a row struct
// moved elsewhere would lose it.
void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

// ---- Display price

struct PriceCase {
  const char *name;
  double price;
  // Kept apart from the price because zero and no price differ: for "SOL" a zero asks for code
  // "00", while a null price asks with an empty code.
  bool isNull;
  const char *listType;
  const char *comment;
  const char *expected;
};

class GalleryPriceTextTest : public ::testing::TestWithParam<PriceCase> {};

// Price text has three sources: money, a fixed word for auctions and tenders, or a description
// fetched through the callback. A comment then either wraps that text or replaces it.
TEST_P(GalleryPriceTextTest, GivesTheText) {
  const PriceCase &c = GetParam();
  // The stand-in list shows which codes were asked for, and of which list.
  const CodeDescriber describe = [](const QString &typeId, const QString &codes) -> QString {
    // Joining both arguments makes the request itself visible in the result: price 5 has to come
    // back as "RSNEG:05", which proves both the list and the zero-padded code.
    return typeId + QLatin1Char(':') + codes;
  };
  EXPECT_EQ(GalleryPriceText(c.price, c.isNull, QLatin1String(c.listType), QLatin1String(c.comment), describe),
            QLatin1String(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GalleryPriceTextTest,
    ::testing::Values(PriceCase{"Money", 450000, false, "SOL", "", "$450,000"},
                      PriceCase{"ZeroAuction", 0, false, "AUC", "", "Auction"},
                      PriceCase{"NoPriceAuction", 0, true, "AUC", "", "Auction"},
                      PriceCase{"ZeroTender", 0, false, "TEN", "", "Tender"},
                      PriceCase{"ZeroOtherTypeIsCode00", 0, false, "SOL", "", "RSNEG:00"},
                      PriceCase{"NoPriceOtherTypeAsksNothing", 0, true, "SOL", "", "RSNEG:"},
                      PriceCase{"OneDigitGetsLeadingZero", 5, false, "SOL", "", "RSNEG:05"},
                      PriceCase{"TwoDigits", 12, false, "SOL", "", "RSNEG:12"},
                      PriceCase{"AuctionWithCodeIsCode", 12, false, "AUC", "", "RSNEG:12"},
                      PriceCase{"FractionRoundsDownToCode", 100.4, false, "SOL", "", "RSNEG:100.4"},
                      PriceCase{"HalfGoesToEvenSoCode", 100.5, false, "SOL", "", "RSNEG:100.5"},
                      PriceCase{"HalfGoesToEvenSoMoney", 101.5, false, "SOL", "", "$102"},
                      PriceCase{"JustAboveIsMoney", 101, false, "SOL", "", "$101"},
                      PriceCase{"CommentMarker", 300000, false, "SOL", "Offers over <$>", "Offers over $300,000"},
                      PriceCase{"CommentWithoutMarker", 300000, false, "SOL", "Price on application",
                                "Price on application"},
                      PriceCase{"EveryMarker", 5, false, "SOL", "<$> or <$>", "RSNEG:05 or RSNEG:05"},
                      PriceCase{"CommentWithAuction", 0, false, "AUC", "By <$> on site", "By Auction on site"}),
    GalleryRulesTest::RowName());

// ---- Days on the market and sale months

TEST(GallerySaleDates, DaysOnMarket) {
  // A sale counts at least one day once both dates are there: the same day gives 1, and so does a
  // sale dated before its listing. The 1 is a minimum and not an extra day, as 1 to 11 March gives
  // 10. A missing start date gives 0.
  EXPECT_EQ(SaleDaysOnMarket(QDate(2024, 3, 1), QDate(2024, 3, 1)), 1);
  EXPECT_EQ(SaleDaysOnMarket(QDate(2024, 3, 1), QDate(2024, 3, 11)), 10);
  EXPECT_EQ(SaleDaysOnMarket(QDate(), QDate(2024, 3, 11)), 0);
  EXPECT_EQ(SaleDaysOnMarket(QDate(2024, 3, 11), QDate(2024, 3, 1)), 1);
  // Listings have no such minimum: from 20 back to 15 March is -5, so callers must expect negative
  // numbers.
  EXPECT_EQ(ListingDaysListed(QDate(2024, 3, 20), QDate(2024, 3, 15)), -5);
  EXPECT_EQ(ListingDaysListed(QDate(), QDate(2024, 3, 15)), 0);
}

// The expected number is the year followed by four digits for the part of the year before the
// month, (month - 1) / 12, cut off and not rounded. March is 2/12 = 0.16666, so 2024 gives
// 20241666; July is 6/12, so 5000. The day has no influence: 31 January still ends in 0000.
struct YYMMCase {
  const char *name;
  QDate date;
  int expected;
};

class GallerySaleYYMMTest : public ::testing::TestWithParam<YYMMCase> {};

TEST_P(GallerySaleYYMMTest, Numbers) { EXPECT_EQ(SaleYYMM(GetParam().date), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, GallerySaleYYMMTest,
                         ::testing::Values(YYMMCase{"January", QDate(2025, 1, 31), 20250000},
                                           YYMMCase{"March", QDate(2024, 3, 1), 20241666},
                                           YYMMCase{"July", QDate(2024, 7, 9), 20245000},
                                           YYMMCase{"December", QDate(2024, 12, 3), 20249166},
                                           YYMMCase{"NoDate", QDate(), 0}),
                         GalleryRulesTest::RowName());

// The number has to rise with the calendar across a year's end as well: December 2024 is 20249166
// and January 2025 is 20250000. November, at 10/12, gives 20248333 and stays below December.
TEST(GallerySaleDates, DecemberSortsBeforeTheNextJanuary) {
  EXPECT_LT(SaleYYMM(QDate(2024, 12, 31)), SaleYYMM(QDate(2025, 1, 1)));
  EXPECT_LT(SaleYYMM(QDate(2024, 11, 30)), SaleYYMM(QDate(2024, 12, 1)));
}

TEST(GallerySaleDates, MonthTextsInEnglish) {
  // Takes a copy of the current default locale, which is shared by the whole process; it must be
  // put back at the end or later tests would run in German.
  const QLocale before;
  // German shortens December to "Dez", so a month text that followed the default locale would fail
  // below. The checks are EXPECT and not ASSERT, so a failure does not return before the locale is
  // restored.
  QLocale::setDefault(QLocale(QLocale::German));
  EXPECT_EQ(SaleMonthShort(QDate(2024, 3, 9)), QStringLiteral("Mar24"));
  EXPECT_EQ(SaleMonthYear(QDate(2024, 12, 9)), QStringLiteral("Dec 24"));
  EXPECT_EQ(SaleMonthYear(QDate()), QString());
  QLocale::setDefault(before);
}

// ---- Own sales

struct OwnCase {
  // Here keep is the setting's raw text, with the prefixes separated by commas or line breaks.
  const char *name;
  const char *ref;
  const char *keep;
  bool expected;
};

class GalleryOwnSaleTest : public ::testing::TestWithParam<OwnCase> {};

// Runs both steps together: the setting is split into prefixes, then the reference is tested
// against them.
TEST_P(GalleryOwnSaleTest, Answers) {
  EXPECT_EQ(IsOwnSaleRef(QLatin1String(GetParam().ref), OwnSalePrefixes(QLatin1String(GetParam().keep))),
            GetParam().expected);
}

// A prefix counts only at the start of the reference and in the same case. Blank entries have to
// be dropped when splitting, because an empty prefix would match each reference, "XX1" included.
// For the same reason an empty setting owns nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, GalleryOwnSaleTest,
    ::testing::Values(OwnCase{"FirstPrefix", "RS1234", "RS,RU", true}, OwnCase{"SecondPrefix", "RU77", "RS,RU", true},
                      OwnCase{"PrefixInsideIsNot", "XRS12", "RS,RU", false}, OwnCase{"Lines", "RU77", "RS\r\nRU", true},
                      OwnCase{"BlankLineMatchesNothing", "XX1", "RS\n\nRU", false},
                      OwnCase{"NoPrefixes", "RS1", "", false}, OwnCase{"CaseCounts", "rs12", "RS", false}),
    GalleryRulesTest::RowName());

// ---- The sales period's label

struct RangeCase {
  // The start date is text in day/month/year order, as the setting "15/03/2023" shows.
  const char *name;
  const char *soldFrom;
  const char *expected;
};

class GallerySalesRangeLabelTest : public ::testing::TestWithParam<RangeCase> {};

// Today is passed in as 15 March 2024, so the labels do not depend on the day the test runs.
TEST_P(GallerySalesRangeLabelTest, Labels) {
  EXPECT_EQ(SalesRangeLabel(QLatin1String(GetParam().soldFrom), QDate(2024, 3, 15)),
            QLatin1String(GetParam().expected));
}

// A label in months needs the first day of the month exactly 6, 12, 18, 24 or 36 months before the
// current month: from March 2024, 01/09/2023 is six months back. 15/03/2023 is in the right month
// but on the wrong day, and 01/03/2020 is 48 months back, so both become "Range". An empty date
// means no limit and gives "All".
INSTANTIATE_TEST_SUITE_P(Cases, GallerySalesRangeLabelTest,
                         ::testing::Values(RangeCase{"Empty", "", "All"}, RangeCase{"Six", "01/09/2023", "6mths"},
                                           RangeCase{"Twelve", "01/03/2023", "12mths"},
                                           RangeCase{"Eighteen", "01/09/2022", "18mths"},
                                           RangeCase{"TwentyFour", "01/03/2022", "24mths"},
                                           RangeCase{"ThirtySix", "01/03/2021", "36mths"},
                                           RangeCase{"NotFirstOfMonth", "15/03/2023", "Range"},
                                           RangeCase{"OtherMonths", "01/03/2020", "Range"}),
                         GalleryRulesTest::RowName());

// ---- Quick status

struct StatusCase {
  // The text holds one status letter per character, while the list holds one status per entry.
  const char *name;
  QStringList list;
  const char *text;
  bool expected;
};

class GalleryIsStatusTest : public ::testing::TestWithParam<StatusCase> {};

// Checks that list and text name the same set of statuses, whatever their order and with blanks
// around an entry ignored.
TEST_P(GalleryIsStatusTest, Checks) {
  EXPECT_EQ(IsStatus(GetParam().list, QLatin1String(GetParam().text)), GetParam().expected);
}

// Comparing sizes alone would not do: {"A", "A"} has two entries like "AC" but lacks C. Checking
// only that each wanted letter is present would not do either, as {"A", "C", "P"} must fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, GalleryIsStatusTest,
    ::testing::Values(StatusCase{"Current", {"A", "C"}, "AC", true}, StatusCase{"AnyOrder", {"C", "A"}, "AC", true},
                      StatusCase{"BlanksAround", {" A", "C "}, "AC", true},
                      StatusCase{"OneMore", {"A", "C", "P"}, "AC", false}, StatusCase{"OneLess", {"A"}, "AC", false},
                      StatusCase{"Twice", {"A", "A"}, "AC", false}, StatusCase{"Single", {"W"}, "W", true},
                      StatusCase{"Other", {"S"}, "W", false}, StatusCase{"Empty", {}, "W", false}),
    GalleryRulesTest::RowName());

// ---- New sale photo names

struct PictureCase {
  const char *name;
  const char *picture;
  const char *ref;
  const char *prefix;
  const char *expected;
};

class GalleryNewSalePictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(GalleryNewSalePictureTest, Names) {
  // Replaces the number generator with a fixed "0007", so the result shows which prefix was
  // chosen, and an answer without it shows that the name was kept.
  const auto newName = [](const QString &prefix) -> QString { return prefix + QStringLiteral("0007"); };
  const PictureCase &c = GetParam();
  EXPECT_EQ(NewSalePictureName(QLatin1String(c.picture), QLatin1String(c.ref), QLatin1String(c.prefix), newName),
            QLatin1String(c.expected));
}

// An explicit prefix comes first, even over a VN picture. After that the start of the picture name
// or the reference decides, in any case: VN becomes VNZ, while RE and RU stay as they are. With
// both empty the prefix is RE. A picture of another kind gets no new number and keeps its name in
// upper case, so "qx000001" becomes "QX000001".
INSTANTIATE_TEST_SUITE_P(Cases, GalleryNewSalePictureTest,
                         ::testing::Values(PictureCase{"VnGetsVnz", "vn1234", "RS1", "", "VNZ0007"},
                                           PictureCase{"Re", "RE000001", "", "", "RE0007"},
                                           PictureCase{"RuFromRef", "", "ru55", "", "RU0007"},
                                           PictureCase{"NothingGivesRe", "", "", "", "RE0007"},
                                           PictureCase{"OtherKeptUpperCased", "qx000001", "RS1", "", "QX000001"},
                                           PictureCase{"PrefixWins", "QX000001", "", "SP", "SP0007"},
                                           PictureCase{"PrefixWinsOverVn", "VN1", "", "SP", "SP0007"}),
                         GalleryRulesTest::RowName());

// ---- Sort orders

TEST(GallerySortOrders, TablesInOrder) {
  // ASSERT stops the test here when a size is wrong; otherwise at() below could read past the end
  // of the list. The position in the list is the sort index, so inserting an item would shift the
  // indexes after it.
  ASSERT_EQ(GallerySortItems(gpListings).size(), 13);
  ASSERT_EQ(GallerySortItems(gpSales).size(), 7);
  EXPECT_EQ(GallerySortItems(gpListings).at(2), QStringLiteral("CurrPrice Order"));
  EXPECT_EQ(GallerySortItems(gpSales).at(1), QStringLiteral("Sale Price Order"));
  EXPECT_EQ(GalleryOrderBy(gpListings, 10), QStringLiteral("Listings.ListDate DESC"));
  EXPECT_EQ(GalleryOrderBy(gpListings, 11), QStringLiteral("surname"));
  EXPECT_EQ(GalleryOrderBy(gpSales, 2), QStringLiteral("LowerStreet, LowerStNoShort"));
  EXPECT_EQ(GalleryOrderBy(gpSales, 0), QStringLiteral("Sales.SaleDate"));
  // Sales indexes run from 0 to 6, so 7 is the first one out of range. An index beyond either end
  // gives an empty order, not an error.
  EXPECT_EQ(GalleryOrderBy(gpSales, 7), QString());
  EXPECT_EQ(GalleryOrderBy(gpListings, -1), QString());
  // Index 12 is the last of the 13 listing items and is the custom order. Being last is not
  // enough, as index 6 ends the sales list and is not custom.
  EXPECT_TRUE(IsCustomSortIndex(gpListings, 12));
  EXPECT_FALSE(IsCustomSortIndex(gpSales, 6));
}

// The setting is text as stored, so it may be empty, not a number or out of range.
struct SettingCase {
  const char *name;
  int page;
  const char *setting;
  int expected;
};

class GallerySortSettingTest : public ::testing::TestWithParam<SettingCase> {};

// Turns a stored setting into an index that is valid for the page, falling back to the page's
// default otherwise.
TEST_P(GallerySortSettingTest, Reads) {
  EXPECT_EQ(SortIndexSetting(GetParam().page, QLatin1String(GetParam().setting)), GetParam().expected);
}

// The defaults differ: 1 for sales and 2 for listings. "0" is a valid index and must not be taken
// for a missing value. The limit is the page's own list: "12" is the last listing item and is
// kept, "13" falls back to 2.
INSTANTIATE_TEST_SUITE_P(Cases, GallerySortSettingTest,
                         ::testing::Values(SettingCase{"SalesZero", gpSales, "0", 0},
                                           SettingCase{"SalesNotANumber", gpSales, "x", 1},
                                           SettingCase{"ListingsEmpty", gpListings, "", 2},
                                           SettingCase{"ListingsCustom", gpListings, "12", 12},
                                           SettingCase{"ListingsBeyond", gpListings, "13", 2},
                                           SettingCase{"SalesNegative", gpSales, "-1", 1}),
                         GalleryRulesTest::RowName());

struct TitleCase {
  const char *name;
  int page;
  const char *field;
  int expected;
};

class GalleryTitleClickTest : public ::testing::TestWithParam<TitleCase> {};

// The 5 is the sort index in use before the click; a column without a sort order of its own must
// hand it back unchanged.
TEST_P(GalleryTitleClickTest, PicksTheItem) {
  EXPECT_EQ(TitleClickSortIndex(GetParam().page, QLatin1String(GetParam().field), 5), GetParam().expected);
}

// Column names match in any case, and each page has its own mapping: "ref" is item 0 for listings
// and 4 for sales. "DisplayPrice" leads to the "CurrPrice Order" item on listings but has no item
// on sales. "CatDesc" and "category" share item 7.
INSTANTIATE_TEST_SUITE_P(Cases, GalleryTitleClickTest,
                         ::testing::Values(TitleCase{"DisplayPriceSortsByPrice", gpListings, "DisplayPrice", 2},
                                           TitleCase{"RefAnyCase", gpListings, "REF", 0},
                                           TitleCase{"Address", gpListings, "Address", 1},
                                           TitleCase{"CategoryDescription", gpListings, "CatDesc", 7},
                                           TitleCase{"Category", gpListings, "category", 7},
                                           TitleCase{"ListDate", gpListings, "listdate", 10},
                                           TitleCase{"ListingsOtherColumnKeeps", gpListings, "surname", 5},
                                           TitleCase{"SaleDate", gpSales, "saledate", 0},
                                           TitleCase{"SaleRef", gpSales, "ref", 4},
                                           TitleCase{"SaleLand", gpSales, "landaream2", 6},
                                           TitleCase{"SaleFloor", gpSales, "FloorAreaM2", 5},
                                           TitleCase{"SalesOtherColumnKeeps", gpSales, "DisplayPrice", 5}),
                         GalleryRulesTest::RowName());

// ---- Rainbow colours

struct ColourCase {
  // In the rows below the listing's values are requirements, price and bedrooms after the leading
  // flag; the contact's are the same three without a flag.
  const char *name;
  TMatchListing listing;
  TMatchContact contact;
  bool contactOpen;
  TRainbowSwitches on;
  std::optional<QColor> expected;  // none: the window colour
};

class GalleryColourTest : public ::testing::TestWithParam<ColourCase> {};

// The window colour differs from each colour expected in the table, so a row without a match
// cannot pass by getting a rainbow colour.
TEST_P(GalleryColourTest, Colours) {
  const ColourCase &c = GetParam();
  const QColor window(250, 250, 250);
  EXPECT_EQ(GetListingColour(c.listing, c.contact, c.contactOpen, c.on, window), c.expected.value_or(window));
}

// The switches stand in the order requirements, price, bedrooms. The braces fill them by position,
// so reordering the struct's fields would silently change what these constants turn on.
const TRainbowSwitches kPrice{false, true, false};
const TRainbowSwitches kBeds{false, false, true};
const TRainbowSwitches kReq{true, false, false};
const TRainbowSwitches kAll{true, true, true};

// The price gap is the difference divided by the contact's price, in either direction, and a
// band's upper limit belongs to the next band. 440,000 against 400,000 is exactly 0.10 and already
// gets the paler 184; 495,000 is 0.2375 and gets 216; 510,000 is 0.275 and gets 232; 520,000 is
// 0.30 and gets none. A zero price or bedroom count on a side means no match. Bedrooms go before
// price and price before requirements, but a rule without a match passes on: with 5 bedrooms
// against 3 the price decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, GalleryColourTest,
    ::testing::Values(
        // The gap is relative to the contact's price.
        ColourCase{
            "PriceTenthIsNotBelowTenth", {true, "", 440000, 0}, {"", 400000, 0}, true, kPrice, QColor(255, 184, 184)},
        ColourCase{
            "PriceJustOverTenthBelow", {true, "", 359000, 0}, {"", 400000, 0}, true, kPrice, QColor(255, 184, 184)},
        ColourCase{"PriceClose", {true, "", 399000, 0}, {"", 400000, 0}, true, kPrice, QColor(255, 168, 168)},
        ColourCase{"PriceBand30", {true, "", 510000, 0}, {"", 400000, 0}, true, kPrice, QColor(255, 232, 232)},
        ColourCase{"PriceBand25", {true, "", 495000, 0}, {"", 400000, 0}, true, kPrice, QColor(255, 216, 216)},
        ColourCase{"PriceThreeTenthsNone", {true, "", 520000, 0}, {"", 400000, 0}, true, kPrice, std::nullopt},
        ColourCase{"ContactPriceZero", {true, "", 400000, 0}, {"", 0, 0}, true, kPrice, std::nullopt},
        ColourCase{"ListingPriceZero", {true, "", 0, 0}, {"", 400000, 0}, true, kPrice, std::nullopt},
        ColourCase{"SameBeds", {true, "", 0, 3}, {"", 0, 3}, true, kBeds, QColor(200, 200, 255)},
        ColourCase{"OneBedFewer", {true, "", 0, 2}, {"", 0, 3}, true, kBeds, QColor(232, 232, 255)},
        ColourCase{"OneBedMore", {true, "", 0, 4}, {"", 0, 3}, true, kBeds, QColor(232, 232, 255)},
        ColourCase{"TwoBedsApartNone", {true, "", 0, 5}, {"", 0, 3}, true, kBeds, std::nullopt},
        ColourCase{"NoBedsNone", {true, "", 0, 0}, {"", 0, 3}, true, kBeds, std::nullopt},
        ColourCase{"TwoRequirements", {true, "GA,FB,PL", 0, 0}, {"FB,GA", 0, 0}, true, kReq, QColor(200, 255, 200)},
        ColourCase{"OneRequirement", {true, "GA", 0, 0}, {"FB,GA", 0, 0}, true, kReq, QColor(232, 255, 232)},
        ColourCase{"NoRequirementInCommon", {true, "PL", 0, 0}, {"FB,GA", 0, 0}, true, kReq, std::nullopt},
        ColourCase{"BedsOverPriceOverRequirements",
                   {true, "GA", 399000, 3},
                   {"GA", 400000, 3},
                   true,
                   kAll,
                   QColor(200, 200, 255)},
        ColourCase{
            "PriceOverRequirements", {true, "GA", 399000, 5}, {"GA", 400000, 3}, true, kAll, QColor(255, 168, 168)},
        ColourCase{"ContactTableClosed", {true, "GA", 399000, 3}, {"GA", 400000, 3}, false, kAll, std::nullopt},
        ColourCase{
            "NothingSwitchedOn", {true, "GA", 399000, 3}, {"GA", 400000, 3}, true, TRainbowSwitches{}, std::nullopt}),
    GalleryRulesTest::RowName());

}  // namespace GalleryRulesTest
}  // namespace kivo
