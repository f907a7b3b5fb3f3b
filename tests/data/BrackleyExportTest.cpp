// The franchise's "ForSale" rows: the price object, every column rule, and a listing's whole row
// read from the report module.
#include "ReportFixture.h"

#include "common/IniFile.h"
#include "data/publishing/BrackleyExport.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace brackleyexporttest {

// One search price and display text, with the market type and the three price columns they should
// give. The display text decides which columns are filled, and the search price supplies the
// amounts unless the text holds a usable range.
struct PriceCase {
  const char *name;
  qint64 search;
  const char *display;
  const char *market;
  // Either single is filled or low and high are, never both in this table. Tender and Auction put
  // the search price in both low and high.
  qint32 single, low, high;
};
class PriceObjectTest : public ::testing::TestWithParam<PriceCase> {};
TEST_P(PriceObjectTest, Columns) {
  const PriceCase &c = GetParam();
  // The constructor does all the work, so the case only reads back its fields.
  const TPriceObject p(c.search, QString::fromUtf8(c.display));
  EXPECT_EQ(p.MarketType, QString::fromUtf8(c.market));
  EXPECT_EQ(p.SinglePrice, c.single);
  EXPECT_EQ(p.LowRange, c.low);
  EXPECT_EQ(p.HighRange, c.high);
}
// For "$450,000 - $500,000" the range comes from the text, and the search price of 470000 is
// ignored. The order of tests matters: "Over 100-200" is BBO although it holds a range, and a
// tender wins over an auction. A dash without two numbers gives Priced, as does 99999999999, which
// is above the 32-bit limit of 2147483647; both then use the search price.
INSTANTIATE_TEST_SUITE_P(
    Prices, PriceObjectTest,
    ::testing::Values(PriceCase{"Range", 470000, "$450,000 - $500,000", "Range", 0, 450000, 500000},
                      PriceCase{"OffersOver", 600000, "Offers Over $600,000", "BBO", 600000, 0, 0},
                      PriceCase{"BboAnyCase", 300000, "bBo $300k", "BBO", 300000, 0, 0},
                      PriceCase{"OverBeatsRange", 100, "Over 100-200", "BBO", 100, 0, 0},
                      PriceCase{"Tender", 750000, "By Tender", "Tender", 0, 750000, 750000},
                      PriceCase{"Auction", 820000, "AUCTION 3 May", "Auction", 0, 820000, 820000},
                      PriceCase{"TenderBeatsAuction", 5, "Tender or auction", "Tender", 0, 5, 5},
                      PriceCase{"Priced", 499000, "$499,000", "Priced", 499000, 0, 0},
                      PriceCase{"DashWithoutNumbers", 250000, "POA - call", "Priced", 250000, 0, 0},
                      PriceCase{"DashWithOneNumber", 250000, "$250,000 -", "Priced", 250000, 0, 0},
                      PriceCase{"RangeTooBigForTheColumn", 1, "1 - 99999999999", "Priced", 1, 0, 0},
                      PriceCase{"EmptyDisplay", 0, "", "Priced", 0, 0, 0}),
    [](const auto &row) { return std::string(row.param.name); });

struct RuleCase {
  const char *name;
  // A plain function pointer lets one test body serve every rule that turns one string into
  // another. The garaging rule takes a count as well and has its own test.
  QString (*rule)(const QString &);
  const char *in;
  const char *out;
};
class BrackleyRuleTest : public ::testing::TestWithParam<RuleCase> {};
TEST_P(BrackleyRuleTest, Maps) {
  EXPECT_EQ(GetParam().rule(QString::fromUtf8(GetParam().in)), QString::fromUtf8(GetParam().out));
}
// Unknown input falls to a default that differs by rule: a type becomes Home, an empty agency type
// Exclusive, an empty branch reference No Reference. Rates must be a bare number: 1850 stays as it
// is, 1850.5 gets two decimals, and "$1,850 pa" does not convert and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, BrackleyRuleTest,
    ::testing::Values(
        RuleCase{"Branch1", BrackleyBranch, "1234", "Zizeza"}, RuleCase{"Branch2", BrackleyBranch, "2001", "Raviredo"},
        RuleCase{"BranchOther", BrackleyBranch, "K99", "Unknown"},
        RuleCase{"BranchEmpty", BrackleyBranch, "", "No Reference"},
        RuleCase{"TypeHandI", BrackleyType, "H&I", "Home and Income"},
        RuleCase{"TypeHI", BrackleyType, "HI", "Home and Income"}, RuleCase{"TypeUnit", BrackleyType, "RU", "Unit"},
        RuleCase{"TypeLB", BrackleyType, "LB", "Rural Lifestyle"},
        RuleCase{"TypeLH", BrackleyType, "LH", "Rural Lifestyle"},
        RuleCase{"TypeApt", BrackleyType, "APT", "Apartment"}, RuleCase{"TypeSR", BrackleyType, "SR", "Section"},
        RuleCase{"TypeRS", BrackleyType, "RS", "Section"}, RuleCase{"TypeOther", BrackleyType, "R", "Home"},
        RuleCase{"TypeEmpty", BrackleyType, "", "Home"}, RuleCase{"AgencyGeneral", BrackleyAgencyType, "O", "General"},
        RuleCase{"AgencyExclusive", BrackleyAgencyType, "EX", "Exclusive"},
        RuleCase{"AgencyEmpty", BrackleyAgencyType, "", "Exclusive"},
        RuleCase{"StatusSold", BrackleyStatus, "S", "Sold"},
        RuleCase{"StatusWithdrawn", BrackleyStatus, "W", "Withdrawn"},
        RuleCase{"StatusUnderOffer", BrackleyStatus, "C", "Under Offer"},
        RuleCase{"StatusCurrent", BrackleyStatus, "A", "Current"},
        RuleCase{"RatesNumber", BrackleyRates, "1850", "1850"},
        RuleCase{"RatesCents", BrackleyRates, "1850.5", "1850.50"},
        RuleCase{"RatesText", BrackleyRates, "$1,850 pa", "0"}, RuleCase{"RatesEmpty", BrackleyRates, "", "0"}),
    [](const auto &row) { return std::string(row.param.name); });

// Counts of one to three have fixed words and win over the comment, so 2 with "carport" is Double.
// Other counts pass the comment through, which leaves the column empty when there is none.
TEST(BrackleyGaragingTest, CountsThenComment) {
  EXPECT_EQ(BrackleyGaraging(1, "carport"), "Single");
  EXPECT_EQ(BrackleyGaraging(2, "carport"), "Double");
  EXPECT_EQ(BrackleyGaraging(3, ""), "Triple");
  EXPECT_EQ(BrackleyGaraging(4, "Quad plus workshop"), "Quad plus workshop");
  EXPECT_EQ(BrackleyGaraging(0, ""), "");
}

TEST(BrackleyColumnsTest, ThirtyFiveInTheTablesOrder) {
  const QStringList &c = BrackleyColumns();
  // Stops the test on a wrong count, because the at() calls below require an index within the
  // list.
  ASSERT_EQ(c.size(), 35);
  EXPECT_EQ(c.front(), "Ref_No");
  EXPECT_EQ(c.at(9), "Exclusive_Expiry_Date");
  // Names are compared letter by letter as they stand here, so a change of spelling has to be made
  // in the column list and in these tests together.
  EXPECT_EQ(c.at(31), "AppraisalLisiting");
  EXPECT_EQ(c.back(), "OHDescription");
  // With no rows the file still holds its heading line, ended by CR LF and encoded as
  // Windows-1252.
  EXPECT_EQ(decodeWindows1252(BrackleyFileBytes({})), c.join(',') + "\r\n");
}

class BrackleyRowTest : public test::ReportTest {
protected:
  // Builds one listing with everything it refers to. LISTINGS points to the vendor by contact code
  // 30, to the salesperson by link code M and to the property by code 11; ADTEXT points back to
  // listing 1. Changing one of these keys empties the columns that depend on it.
  void SetUp() override {
    ReportTest::SetUp();
    addRow("CONTACT", {{"Code", 30},
                       {"Surname", "Vendor"},
                       {"Add1", "1 Main St"},
                       {"Add2", "Taupo"},
                       {"Add3", "3330"},
                       {"Ph1", "07 555 1111"},
                       {"Ph1Type", "H"}});
    // The type beside each number decides its column: the number marked M ends up in Contact and
    // the one marked W in Branch_Phone.
    addRow("CONTACT", {{"Code", 31},
                       {"LinkCode", "M"},
                       {"Surname", "Mobile"},
                       {"Status", "SP"},
                       {"Ph1", "021 222 333"},
                       {"Ph1Type", "M"},
                       {"Ph2", "07 444 5555"},
                       {"Ph2Type", "W"}});
    addRow("LISTINGS", {{"Code", 1},
                        {"Ref", "2007"},
                        {"Property", 11},
                        {"Vendor", 30},
                        {"ListBy", "M"},
                        {"Category", "RU"},
                        {"ListType", "O"},
                        {"Status", "C"},
                        {"CurrPrice", 470000},
                        {"Bedrooms", 3},
                        {"ListDate", QDate(2024, 2, 1)},
                        {"ChangeDate", QDate(2024, 2, 3)},
                        {"CreationDate", QDate(2024, 1, 30)}});
    // Rates holds text on purpose, so that the whole-row test also goes through the rule that
    // turns a value that is not a number into 0.
    addRow("PROPERTY", {{"Code", 11},
                        {"St_No", "12"},
                        {"Street", "Kauri Road"},
                        {"Suburb", "Taupo"},
                        {"Garaging", 2},
                        {"Rates", "n/a"},
                        {"GV", 400000}});
    addRow("ADTEXT", {{"Code", 5}, {"Listing", 1}, {"Heading", "Sunny unit"}, {"Text", "Close to the lake"}});
    // The order counts: the module must exist before its temporary rows can be cleared, and the
    // listing must be chosen before the report data is set up from it. Moving to the first
    // temporary row comes last, since BrackleyRowValues is given only the module and no row.
    Create_ReportDS();
    ReportDS()->ClearTmp();
    selectListing(1, 11);
    CreateAndInitialiseReportsStuff(QStringLiteral("L"));
    ReportDS()->Tmp.first();
  }
  // Finds a value by its column's name, so the tests do not depend on positions. An unknown name
  // gives index -1, for which value() returns an empty string; a mistyped name would therefore
  // pass where empty is expected.
  QString column(const QStringList &values, const char *name) {
    return values.value(BrackleyColumns().indexOf(QLatin1String(name)));
  }
};

TEST_F(BrackleyRowTest, EveryColumnOfOneListing) {
  const QStringList v = BrackleyRowValues(*ReportDS());
  // The values are matched to the column names by position, so a row of another length would shift
  // every lookup after the gap.
  ASSERT_EQ(v.size(), 35);
  EXPECT_EQ(column(v, "Ref_No"), "2007");
  EXPECT_EQ(column(v, "Date"), "2024-02-01");
  EXPECT_EQ(column(v, "Branch"), "Raviredo");
  EXPECT_EQ(column(v, "Type"), "Unit");
  EXPECT_EQ(column(v, "Agency_Type"), "General");
  EXPECT_EQ(column(v, "Status"), "Under Offer");
  EXPECT_EQ(column(v, "Exclusive_Expiry_Date"), "");  // no expiry date: empty, not the zero date
  EXPECT_EQ(column(v, "Street"), "Kauri Road");
  EXPECT_EQ(column(v, "Suburb"), "Taupo");
  // The vendor's three address lines are joined with a comma and a blank.
  EXPECT_EQ(column(v, "Vendor_Address"), "1 Main St, Taupo, 3330");
  EXPECT_EQ(column(v, "Vendor_Phone_Home"), "07 555 1111");
  // The vendor has one number and it is marked H, so the work column stays empty instead of
  // repeating the home number.
  EXPECT_EQ(column(v, "Vendor_Phone_Work"), "");
  EXPECT_EQ(column(v, "Capital_Value"), "400000");
  EXPECT_EQ(column(v, "Rates"), "0");
  EXPECT_EQ(column(v, "Bedrooms_Number"), "3");
  EXPECT_EQ(column(v, "Garaging"), "Double");
  EXPECT_EQ(column(v, "Teaser"), "Sunny unit");
  EXPECT_EQ(column(v, "Text_1"), "Close to the lake");
  EXPECT_EQ(column(v, "Contact"), "021 222 333");
  EXPECT_EQ(column(v, "Branch_Phone"), "07 444 5555");
  EXPECT_EQ(column(v, "AppraisalLisiting"), "Listing");
  EXPECT_EQ(column(v, "Lastchanged"), "2024-02-03");
  EXPECT_EQ(column(v, "RecordNewDate"), "2024-01-30");
  // The display price decides the market type; the search price fills the price columns.
  const TPriceObject p(470000, ReportDS()->Listings.field("DisplayPrice").asString());
  // The fixture sets no display price, so the expected type is worked out from whatever text the
  // Listings row now holds.
  EXPECT_EQ(column(v, "Market_Type"), p.MarketType);
  // A single price of 0 means that the column does not apply, and it is written as empty text, not
  // as "0".
  EXPECT_EQ(column(v, "Price"), p.SinglePrice ? QString::number(p.SinglePrice) : QString());
}

TEST_F(BrackleyRowTest, ExpiryDateWrittenWhenSet) {
  db::Table &l = ReportDS()->Listings;
  // The change is posted to the module's open Listings dataset, and the row values are then built
  // anew from it.
  l.edit();
  l.field("ExpiryDate").setAsDate(QDate(2024, 8, 31));
  ASSERT_TRUE(l.post());
  // This column carries a time part, unlike Date and Lastchanged, which hold the day only.
  EXPECT_EQ(column(BrackleyRowValues(*ReportDS()), "Exclusive_Expiry_Date"), "2024-08-31 00:00:00");
}

}  // namespace brackleyexporttest
