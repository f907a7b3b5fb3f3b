// The sale rules: the three answers of the sale dialogs, and the lists behind "Lookup Sale" and
// the sale wizard.
#include "data/DataFixture.h"

#include "data/listings/SaleRules.h"
#include "db/Query.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {
namespace sale_rules_test {

using test::ShellTest;

struct AnswerCase {
  const char *name;
  const char *date;
  const char *price;
  SaleCheck expected;
  int price_value;  // when Ok
};

void PrintTo(const AnswerCase &c, std::ostream *os) { *os << c.name; }

class SaleAnswerChecks : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(SaleAnswerChecks, AcceptOnlyADateAndAWholePriceThatFits) {
  const AnswerCase &c = GetParam();
  TSaleAnswers answers;
  answers.SalePrice = -1;
  const SaleCheck check = CheckSaleAnswers(QString::fromUtf8(c.date), QString::fromUtf8(c.price), "KH", answers);
  EXPECT_EQ(check, c.expected);
  if (c.expected == SaleCheck::Ok) {
    EXPECT_EQ(answers.SalePrice, c.price_value);
    EXPECT_EQ(answers.SaleDate, QDate(2024, 3, 14));
    EXPECT_EQ(answers.SoldBy, "KH");
    EXPECT_TRUE(SaleCheckMessage(check).isEmpty());
  } else {
    // Nothing is handed over from refused answers, and the user is told why.
    EXPECT_EQ(answers.SalePrice, -1);
    EXPECT_FALSE(answers.SaleDate.isValid());
    EXPECT_FALSE(SaleCheckMessage(check).isEmpty());
  }
}

constexpr AnswerCase kAnswerCases[] = {
    {"ZeroPrice", "14/03/2024", "0", SaleCheck::Ok, 0},
    {"PlainDigits", "14/03/2024", "450000", SaleCheck::Ok, 450000},
    {"ThousandsSeparated", "14/03/2024", "500,000", SaleCheck::Ok, 500000},
    {"MillionsSeparated", "14/03/2024", "1,250,000", SaleCheck::Ok, 1250000},
    {"LeadingZeros", "14/03/2024", "007", SaleCheck::Ok, 7},
    {"LargestPrice", "14/03/2024", "2147483647", SaleCheck::Ok, 2147483647},
    {"LargestPriceSeparated", "14/03/2024", "2,147,483,647", SaleCheck::Ok, 2147483647},
    {"OneDigitDayAndMonth", "14/3/2024", "1", SaleCheck::Ok, 1},
    {"OneOverLargest", "14/03/2024", "2147483648", SaleCheck::BadPrice, 0},
    {"FarTooLarge", "14/03/2024", "99999999999999999999", SaleCheck::BadPrice, 0},
    {"Cents", "14/03/2024", "500000.50", SaleCheck::BadPrice, 0},
    {"TrailingBlank", "14/03/2024", "500000 ", SaleCheck::BadPrice, 0},
    {"SeparatorInTheWrongPlace", "14/03/2024", "5,00", SaleCheck::BadPrice, 0},
    {"FourDigitGroup", "14/03/2024", "5000,000", SaleCheck::BadPrice, 0},
    {"TrailingSeparator", "14/03/2024", "500,000,", SaleCheck::BadPrice, 0},
    {"Words", "14/03/2024", "five hundred", SaleCheck::BadPrice, 0},
    {"NonLatinDigits", "14/03/2024", "\xd9\xa5\xd9\xa0\xd9\xa0", SaleCheck::BadPrice, 0},
    {"DollarSign", "14/03/2024", "$500000", SaleCheck::MissingDateOrPrice, 0},
    {"Negative", "14/03/2024", "-5", SaleCheck::MissingDateOrPrice, 0},
    {"PlusSign", "14/03/2024", "+5", SaleCheck::MissingDateOrPrice, 0},
    {"LeadingBlank", "14/03/2024", " 500", SaleCheck::MissingDateOrPrice, 0},
    {"NoPrice", "14/03/2024", "", SaleCheck::MissingDateOrPrice, 0},
    {"NoDate", "", "500000", SaleCheck::MissingDateOrPrice, 0},
    {"NoSuchDay", "31/02/2024", "500000", SaleCheck::BadDate, 0},
    {"NotADate", "yesterday", "500000", SaleCheck::BadDate, 0},
    // The date is checked first, as the dialog reports it.
    {"BadDateAndDollarPrice", "2024-03-14", "$5", SaleCheck::BadDate, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, SaleAnswerChecks, ::testing::ValuesIn(kAnswerCases),
                         [](const ::testing::TestParamInfo<AnswerCase> &row) { return std::string(row.param.name); });

TEST(SaleAnswerMessages, NameWhatIsWrong) {
  EXPECT_EQ(SaleCheckMessage(SaleCheck::BadDate), "Please Enter a Correct Date, Including / between day/month/Year");
  EXPECT_EQ(SaleCheckMessage(SaleCheck::MissingDateOrPrice), "You need to provide a Sale date and Sale price");
  EXPECT_TRUE(SaleCheckMessage(SaleCheck::BadPrice).contains("2147483647"));
}

// Three sales whose codes differ from their properties' codes, so a list that handed back the
// property's Code would be caught.
class SaleLists : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    addRow("PROPERTY", {{"Code", 201}, {"St_No", "4"}, {"Street", "Apple Lane"}, {"Suburb", "Hamilton"}});
    addRow("PROPERTY", {{"Code", 202}, {"St_No", "9"}, {"Street", "Kauri Road"}, {"Suburb", "Hamilton"}});
    addRow("PROPERTY", {{"Code", 203}, {"St_No", "1"}, {"Street", "KAURI HEIGHTS"}, {"Suburb", "Cambridge"}});
    addSale(11, 201, "A00011", 300000);
    addSale(12, 202, "A00012", 500000);
    addSale(13, 203, "B00013", 410000);
  }
  static void addSale(int code, int property, const QString &ref, int price) {
    addRow("SALES", {{"Code", code},
                     {"Property", property},
                     {"Ref", ref},
                     {"SalePrice", price},
                     {"SaleDate", QDate(2024, 1, code)},
                     {"SoldBy", "KH"}});
  }
};

TEST_F(SaleLists, LookupListCarriesTheSalesOwnCode) {
  TSaleLookupList lookup;
  db::Query &list = lookup.List();
  lookup.Read();
  ASSERT_EQ(list.recordCount(), 3);
  ASSERT_TRUE(list.locate("Ref", "A00012"));
  EXPECT_EQ(list.field("Code").asInteger(), 12);
  EXPECT_EQ(list.field("Street").asString(), "Kauri Road");
  EXPECT_EQ(list.field("SaleDate").asDate(), QDate(2024, 1, 12));
  EXPECT_EQ(list.field("SalePrice").asInteger(), 500000);
}

TEST_F(SaleLists, LocateIgnoresCaseOnTheSortedColumnInItsOrder) {
  TSaleLookupList lookup;
  db::Query &list = lookup.List();
  lookup.Read();
  // No column chosen yet: typing does nothing.
  EXPECT_FALSE(lookup.Locate("kauri"));
  ASSERT_TRUE(lookup.SortBy("Street"));
  // "KAURI HEIGHTS" sorts before "Kauri Road" without regard to case and is found first.
  ASSERT_TRUE(lookup.Locate("kAURI"));
  EXPECT_EQ(list.field("Code").asInteger(), 13);
  ASSERT_TRUE(lookup.Locate("kauri r"));
  EXPECT_EQ(list.field("Code").asInteger(), 12);
  // A text no row starts with leaves the list where it stood.
  EXPECT_FALSE(lookup.Locate("Zebra"));
  EXPECT_EQ(list.field("Code").asInteger(), 12);
}

// The keys are searched in plain code-unit order while the list shows the layer's collation
// ("é" sorts with "e", before "f"): the row earliest in the list is still the one found.
TEST_F(SaleLists, LocateFindsTheEarliestRowOfTheListWhateverTheKeyOrder) {
  addRow("PROPERTY", {{"Code", 204}, {"Street", "Kauri Fern"}});
  addRow("PROPERTY", {{"Code", 205}, {"Street", QString::fromUtf8("Kauri \xc3\x89lan")}});
  addSale(14, 204, "C00014", 1);
  addSale(15, 205, "C00015", 1);
  TSaleLookupList lookup;
  db::Query &list = lookup.List();
  lookup.Read();
  ASSERT_TRUE(lookup.SortBy("Street"));
  QStringList order;
  for (list.first(); !list.eof(); list.next())
    order << list.field("Street").asString();
  const int elan = int(order.indexOf(QString::fromUtf8("Kauri \xc3\x89lan")));
  const int fern = int(order.indexOf("Kauri Fern"));
  ASSERT_GE(elan, 0);
  ASSERT_GE(fern, 0);
  ASSERT_TRUE(lookup.Locate("kauri "));
  // Whatever the collation put first is what is found: a walk of the list would find the same.
  EXPECT_EQ(list.recNo() - 1, std::min(elan, fern));
  EXPECT_LT(elan, fern) << "the list keeps accented letters with their plain ones";
  ASSERT_TRUE(lookup.Locate(QString::fromUtf8("KAURI \xc3\xa9")));
  EXPECT_EQ(list.field("Code").asInteger(), 15);
}

TEST_F(SaleLists, LocateOnNumbersAndDatesNeverRaises) {
  TSaleLookupList lookup;
  db::Query &list = lookup.List();
  lookup.Read();
  ASSERT_TRUE(lookup.SortBy("SalePrice"));
  ASSERT_TRUE(lookup.Locate("410000"));
  EXPECT_EQ(list.field("Code").asInteger(), 13);
  EXPECT_FALSE(lookup.Locate("41x"));
  ASSERT_TRUE(lookup.SortBy("SaleDate"));
  EXPECT_NO_THROW(lookup.Locate("12/0"));
  EXPECT_FALSE(lookup.SortBy("NoSuchColumn"));
}

TEST_F(SaleLists, ReadingAgainShowsASaleAnotherWorkstationAdded) {
  TSaleLookupList lookup;
  db::Query &list = lookup.List();
  lookup.Read();
  ASSERT_TRUE(lookup.SortBy("Ref"));
  ASSERT_EQ(list.recordCount(), 3);
  test::configureSecondWorkstation("OTHERDESK");
  db::Query::execSql("OTHERDESK",
                     "INSERT INTO sales (code, property, ref, saleprice, soldby) VALUES (:c, :p, :r, :s, :b)",
                     {{"c", 14}, {"p", 201}, {"r", "A00014"}, {"s", 1}, {"b", "JB"}});
  lookup.Read();
  EXPECT_EQ(list.recordCount(), 4);
  // The order chosen before stays.
  EXPECT_EQ(list.indexFieldNames(), QStringList{"Ref"});
  ASSERT_TRUE(lookup.Locate("a00014"));
  EXPECT_EQ(list.field("Code").asInteger(), 14);
}

TEST_F(SaleLists, ExistingSalesOfAListingAreFoundByABoundRef) {
  addSale(15, 201, "O'B\"1", 1);
  EXPECT_TRUE(ListingHasSales("A00011"));
  EXPECT_TRUE(ListingHasSales("O'B\"1"));
  EXPECT_FALSE(ListingHasSales("A0001"));
  db::Query existing;
  existing.setSql(ExistingSalesSql());
  existing.setParam("ref", "O'B\"1");
  existing.open();
  ASSERT_EQ(existing.recordCount(), 1);
  EXPECT_EQ(existing.field("Street").asString(), "Apple Lane");
}

}  // namespace sale_rules_test
}  // namespace
}  // namespace kivo
