// The Gallery's data module on a database: its two queries built from the selection (matched rows,
// every value bound), their calculated fields, the internet-listing filter, the report rows it
// writes into "tmp", own sales, photos online and its activity and sale rules.
#include "ListDataFixture.h"

#include "common/Useful.h"
#include "data/documents/RptDS.h"
#include "data/listings/GalleryDS.h"
#include "data/listings/GalleryRules.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Sql.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kivo::test {
namespace GalleryDSTest {

// Rows of the case tables are named by their name.
struct RowName {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P> &row) const {
    return row.param.name;
  }
};
// ... and print as it.
template <class Row>
  requires requires(const Row &r) { r.name; }
void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

class GalleryTest : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    addCode(9001, "CATEGORY", "R", "Residential", 1);
    addCode(9002, "CATEGORY", "L", "Lifestyle", 1);
    addCode(9003, "RSNEG", "05", "By Negotiation", 1);
    addCode(9004, "RSNEG", "00", "Price on Application", 1);
    // The listings: codes 1 to 8, each with property 1000 + code and vendor 2000 + code.
    addListing(1, "A0001", "A", "Main Street", "Hamilton", "North", 300000,
               {{"ListBy", "KH"}, {"HasPhoto", true}, {"Category", "R"}, {"Temperature", 1}, {"St_NoShort", "12"}},
               {{"St_No", "12"}});
    addListing(2, "A0002", "C", "Queen Street", "Hamilton", "South", 250000,
               {{"ListBy", "JB"}, {"ListBy2", "KH"}, {"HasPhoto", false}, {"Category", "L"}, {"Temperature", 3}});
    addListing(3, "A0003", "A", "Main Street", "Cambridge", "North", 400000,
               {{"ListBy", "JB"}, {"Category", "R"}, {"Temperature", 5}});
    addListing(4, "A0004", "P", "King Road", "Hamilton", "South", 200000, {{"ListBy", "KH"}});
    addListing(5, "A0005", "W", "Main Street", "Hamilton", "North", 275000,
               {{"ListBy", "KH"}, {"StatusDate", kToday.addDays(-10)}});
    addListing(6, "A0006", "W", "Main Street", "Hamilton", "North", 280000, {{"StatusDate", kToday.addDays(-60)}});
    addListing(7, "A0007", "S", "Queen Street", "Hamilton", "South", 290000, {{"StatusDate", kToday.addDays(-5)}});
    addListing(8, "B0008", "A", "O'Brien's; Road", "100%_Bay", "East", 350000, {{"ListBy", "JB"}});
    // Sales: the default period runs from 1 March 2023 to today.
    addSale(1, "RS100", 1001, QDate(2024, 2, 1), QDate(2024, 1, 1), 500000,
            {{"Category", "R"}, {"SoldBy", "KH"}, {"Picture", "RS100"}});
    addSale(2, "XR200", 1002, QDate(2023, 6, 10), QDate(), 450000, {{"Category", "L"}, {"SoldBy", "JB"}});
    addSale(3, "RS300", 1003, QDate(2022, 1, 1), QDate(2021, 12, 1), 390000, {{"Category", "R"}});
    addSale(4, "RU400", 1004, kToday, kToday, 600000, {{"Category", "R"}, {"SoldBy", "JB"}, {"Picture", "RU400"}});
  }
  void TearDown() override {
    gallery.reset();
    ListDataTest::TearDown();
  }

  T__dmGallery &g() {
    if (!gallery)
      gallery = std::make_unique<T__dmGallery>();
    return *gallery;
  }

  static void addListing(int code, const char *ref, const char *status, const QString &street, const QString &suburb,
                         const char *district, double price, const QVariantMap &more = {},
                         const QVariantMap &moreProperty = {}) {
    QVariantMap property{
        {"Code", 1000 + code}, {"Street", street}, {"Suburb", suburb}, {"District", QLatin1String(district)}};
    property.insert(moreProperty);
    addRow("PROPERTY", property);
    addRow("CONTACT", {{"Code", 2000 + code}, {"Surname", QStringLiteral("Vendor %1").arg(code)}});
    QVariantMap listing{{"Code", code},          {"Ref", QLatin1String(ref)}, {"Property", 1000 + code},
                        {"Vendor", 2000 + code}, {"Status", status},          {"ListType", "SOL"},
                        {"CurrPrice", price},    {"ListPrice", price + 10000}};
    listing.insert(more);
    addRow("LISTINGS", listing);
  }

  static void addSale(int code, const char *ref, int property, const QDate &sold, const QDate &listed, double price,
                      const QVariantMap &more = {}) {
    QVariantMap sale{{"Code", code},     {"Ref", QLatin1String(ref)}, {"Property", property},
                     {"SaleDate", sold}, {"SalePrice", price},        {"ListPrice", price + 20000},
                     {"Beds", 3}};
    if (listed.isValid())
      sale.insert("ListDate", listed);
    sale.insert(more);
    addRow("SALES", sale);
  }

  static QList<int> codes(db::Dataset &q) {
    QList<int> out;
    for (q.first(); !q.eof(); q.next())
      out << int(std::llround(q.field(QStringLiteral("code")).asFloat()));
    return out;
  }
  QList<int> listings() {
    g().OpenListings();
    return codes(g().ListingsQuery);
  }
  QList<int> salesRows() {
    g().OpenSales();
    return codes(g().SalesQuery);
  }
  QStringList &list(TKivoStdListData::SelectionList which) { return *g().SelectionLists[which]; }

  std::unique_ptr<T__dmGallery> gallery;
};

// ---- The listings page

TEST_F(GalleryTest, NoCriteriaListsCurrentListingsByPrice) {
  EXPECT_EQ(g().objectName(), QStringLiteral("__dmGallery"));
  EXPECT_EQ(listings(), (QList<int>{2, 1, 8, 3}));
}

// The vendor is a number and the contact's code an integer: a vendor matches the contact whose
// code it equals, and no other. Among the vendors: whole numbers at the ends of an integer's range,
// fractions, values beyond that range (one just past it, one a 32-bit cast would wrap onto a
// contact's code), 0 (an unlinked vendor) and a blank. Every listing is listed; the surname is that
// of the contact the plain comparison of the two columns finds, blank where it finds none.
TEST_F(GalleryTest, VendorsMatchTheContactWhoseCodeTheyEqual) {
  struct VendorCase {
    int listing;
    double vendor;
    int contact;  // a contact of this code is added; 0: none
    bool matched;
  };
  const QList<VendorCase> cases{
      {11, 2147483647.0, 2147483647, true},
      {12, -2147483648.0, -2147483647 - 1, true},
      {13, -7.0, -7, true},
      {14, 2014.5, 2014, false},
      {15, 2015.000001, 2015, false},
      {16, 2147483648.0, 0, false},
      {17, 4294967303.0, 7, false},
      {18, -1e20, 0, false},
      {19, 1e300, 0, false},
      {20, 0.0, 0, false},
  };
  QMap<int, QString> expected{{1, "Vendor 1"}, {2, "Vendor 2"}, {3, "Vendor 3"}, {8, "Vendor 8"}};
  for (const VendorCase &c : cases) {
    addRow("PROPERTY", {{"Code", 1000 + c.listing}, {"Street", "Side Street"}});
    if (c.contact != 0)
      addRow("CONTACT", {{"Code", c.contact}, {"Surname", QStringLiteral("Vendor %1").arg(c.listing)}});
    addRow("LISTINGS", {{"Code", c.listing},
                        {"Ref", QStringLiteral("V%1").arg(c.listing)},
                        {"Property", 1000 + c.listing},
                        {"Vendor", c.vendor},
                        {"Status", "A"},
                        {"CurrPrice", 100000 + c.listing}});
    expected.insert(c.listing, c.matched ? QStringLiteral("Vendor %1").arg(c.listing) : QString());
  }
  // A listing with no vendor at all.
  addRow("PROPERTY", {{"Code", 1021}, {"Street", "Side Street"}});
  addRow("LISTINGS", {{"Code", 21}, {"Ref", "V21"}, {"Property", 1021}, {"Status", "A"}, {"CurrPrice", 100021}});
  expected.insert(21, QString());

  g().OpenListings();
  QMap<int, QString> shown;
  db::Dataset &q = g().ListingsQuery;
  for (q.first(); !q.eof(); q.next())
    shown.insert(int(std::llround(q.field(QStringLiteral("code")).asFloat())),
                 q.field(QStringLiteral("surname")).asString());
  EXPECT_EQ(shown, expected);

  // The surnames the plain comparison finds.
  db::Query plain(QStringLiteral("KIVO"));
  plain.setSql(
      QStringLiteral("select listings.Code, contact.Surname from listings, property, contact where (property.Code = "
                     "listings.Property) and (contact.Code = listings.Vendor) and (listings.Status in "
                     "('A', 'C')) order by listings.Code"));
  plain.open();
  for (plain.first(); !plain.eof(); plain.next())
    EXPECT_EQ(shown.value(int(std::llround(plain.fieldAt(0).asFloat()))), plain.fieldAt(1).asString());
}

// Unlinking the vendor sets it to 0; a listing may also name a contact since deleted. Both stay
// on the listings page, and their criteria still apply to them.
TEST_F(GalleryTest, AListingWithoutAVendorIsStillListed) {
  db::ExecQuery(QStringLiteral("update LISTINGS set Vendor = 0 where Code = 1"), QStringLiteral("KIVO"));
  db::ExecQuery(QStringLiteral("delete from CONTACT where Code = 2003"), QStringLiteral("KIVO"));
  EXPECT_EQ(listings(), (QList<int>{2, 1, 8, 3}));
  list(TKivoStdListData::slStreets) = {QStringLiteral("Main Street")};
  EXPECT_EQ(listings(), (QList<int>{1, 3}));
}

// The listings page reads each vendor by the contacts' key: with every other way switched off
// that the engine could take, the plan looks the contact up by its code.
TEST_F(GalleryTest, ListingsReadTheVendorByTheContactsKey) {
  const QSqlDatabase kivo = db::connection(QStringLiteral("KIVO"));
  const TGalleryStatement st = g().ListingsStatement();
  const bool sqlite = db::engineOf(QStringLiteral("KIVO")) == db::Engine::SQLite;
  const QStringList otherWays{QStringLiteral("enable_seqscan"), QStringLiteral("enable_hashjoin"),
                              QStringLiteral("enable_mergejoin"), QStringLiteral("enable_bitmapscan")};
  if (!sqlite)
    for (const QString &way : otherWays)
      db::sql::run(kivo, QStringLiteral("SET %1 = off").arg(way));
  // The statement's joins in its order; its criteria hold bound values, which PostgreSQL does not
  // take in an EXPLAIN.
  QSqlQuery q(kivo);
  ASSERT_TRUE(q.exec((sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) + st.Head +
                     QStringLiteral(" Order By ") + st.OrderBy))
      << q.lastError().text().toStdString();
  QStringList plan;
  while (q.next())
    plan << q.value(sqlite ? 3 : 0).toString();
  if (!sqlite)
    for (const QString &way : otherWays)
      db::sql::run(kivo, QStringLiteral("RESET %1").arg(way));
  const QString text = plan.join(QLatin1Char('\n'));
  // SQLite: "SEARCH contact USING INDEX contact__primary (code=?)"; PostgreSQL: an index scan of
  // contact__primary whose next line is its "Index Cond".
  bool lookedUp = false;
  for (qsizetype i = 0; i < plan.size(); ++i)
    if (plan[i].contains(QStringLiteral("contact__primary")))
      lookedUp = lookedUp || (sqlite ? plan[i].contains(QStringLiteral("(code=?)"))
                                     : i + 1 < plan.size() && plan[i + 1].contains(QStringLiteral("Index Cond")));
  EXPECT_TRUE(lookedUp) << text.toStdString();
}

TEST_F(GalleryTest, OneStreetWithoutSuburbs) {
  list(TKivoStdListData::slStreets) = {QStringLiteral("Main Street")};
  EXPECT_EQ(listings(), (QList<int>{1, 3}));
  // Sales of the period on that street: only sale 1 (sale 3 lies before the period).
  EXPECT_EQ(salesRows(), (QList<int>{1}));
}

TEST_F(GalleryTest, SuburbListHoldsDistrictsWhenFlagged) {
  list(TKivoStdListData::slSuburbs) = {QStringLiteral("North")};
  g().SuburbsAreDistricts = true;
  EXPECT_EQ(listings(), (QList<int>{1, 3}));
  g().SuburbsAreDistricts = false;
  EXPECT_EQ(listings(), QList<int>());
  list(TKivoStdListData::slSuburbs) = {QStringLiteral("Hamilton")};
  EXPECT_EQ(listings(), (QList<int>{2, 1}));
}

// A street or suburb typed with blanks around it is chosen by its text like any other.
TEST_F(GalleryTest, PlacesStoredWithBlanksAreChosenByTheirText) {
  addListing(9, "A0009", "A", QStringLiteral(" Main Street "), QStringLiteral("Hamilton "), "North", 310000);
  addListing(10, "A0010", "A", QStringLiteral("Main Street "), QStringLiteral(" Hamilton"), "North ", 320000);
  list(TKivoStdListData::slSuburbs) = {QStringLiteral("Hamilton")};
  EXPECT_EQ(listings(), (QList<int>{2, 1, 9, 10}));
  list(TKivoStdListData::slSuburbs).clear();
  list(TKivoStdListData::slStreets) = {QStringLiteral("Main Street")};
  EXPECT_EQ(listings(), (QList<int>{1, 9, 10, 3}));
  list(TKivoStdListData::slStreets).clear();
  list(TKivoStdListData::slSuburbs) = {QStringLiteral("North")};
  g().SuburbsAreDistricts = true;
  EXPECT_EQ(listings(), (QList<int>{1, 9, 10, 3}));
  // The sales page chooses the same way: sale 5's property is listing 10's.
  addSale(5, "RS500", 1010, kToday.addDays(-3), QDate(), 700000);
  g().SuburbsAreDistricts = false;
  list(TKivoStdListData::slSuburbs) = {QStringLiteral("Hamilton")};
  EXPECT_TRUE(salesRows().contains(5));
}

TEST_F(GalleryTest, PhotoChoice) {
  g().PhotoFilter = 1;
  EXPECT_EQ(listings(), (QList<int>{1}));
  EXPECT_EQ(salesRows(), (QList<int>{1, 4}));
  // A listing whose flag was never set has no photo.
  g().PhotoFilter = -1;
  EXPECT_EQ(listings(), (QList<int>{2, 8, 3}));
  EXPECT_EQ(salesRows(), (QList<int>{2}));
}

TEST_F(GalleryTest, OnlyMyListingsUnlessActingAsOffice) {
  g().OnlyMyListings = true;
  EXPECT_EQ(listings(), (QList<int>{2, 1}));  // listed by KH, or KH the second salesperson
  UserPermission()->ActingAsOffice = true;
  EXPECT_EQ(listings(), (QList<int>{2, 1, 8, 3}));
}

TEST_F(GalleryTest, OnlyMySalesUnlessActingAsOffice) {
  g().OnlyMySales = true;
  EXPECT_EQ(salesRows(), (QList<int>{1}));
  UserPermission()->ActingAsOffice = true;
  EXPECT_EQ(salesRows(), (QList<int>{2, 1, 4}));
}

struct AswCase {
  const char *name;
  bool sold, withdrawn;
  QList<int> expected;
};

class GalleryAswTest : public GalleryTest, public ::testing::WithParamInterface<AswCase> {};

TEST_P(GalleryAswTest, RecentlySoldOrWithdrawn) {
  g().RecentSoldWithdrawn = {GetParam().sold, GetParam().withdrawn, true, 30};
  // The status list is not used while the quick selection is on.
  list(TKivoStdListData::slStatuses) = {QStringLiteral("P")};
  EXPECT_EQ(listings(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GalleryAswTest,
                         ::testing::Values(AswCase{"WithdrawnOnly", false, true, {2, 5, 1, 8, 3}},
                                           AswCase{"SoldOnly", true, false, {2, 7, 1, 8, 3}},
                                           AswCase{"Both", true, true, {2, 5, 7, 1, 8, 3}},
                                           AswCase{"NeitherIsCurrentOnly", false, false, {2, 1, 8, 3}}),
                         GalleryDSTest::RowName());

class GalleryActivityTest : public GalleryTest {
protected:
  void SetUp() override {
    GalleryTest::SetUp();
    addRow("ACTIVITY", {{"Sys_no", 1},
                        {"Code", 1},
                        {"Listing", 1},
                        {"TypeID", "O"},
                        {"Date_", QDate(2024, 3, 10)},
                        {"Description", "Open home"}});  // Completed left blank
    addRow("ACTIVITY", {{"Sys_no", 1},
                        {"Code", 2},
                        {"Listing", 3},
                        {"TypeID", "N"},
                        {"Date_", QDate(2024, 2, 1)},
                        {"Completed", "Y"},
                        {"Description", "Price 50% off"}});
    g().ActivityFilter.Active = QStringLiteral("Y");
  }
};

TEST_F(GalleryActivityTest, DateFromAloneKeepsActivitiesWithBlankCompleted) {
  g().ActivityFilter.DateFrom = QStringLiteral("01/03/2024");
  EXPECT_EQ(listings(), (QList<int>{1}));
}

TEST_F(GalleryActivityTest, DateToAlone) {
  g().ActivityFilter.DateTo = QStringLiteral("01/03/2024");
  EXPECT_EQ(listings(), (QList<int>{3}));
}

TEST_F(GalleryActivityTest, TypeAndCompleted) {
  g().ActivityFilter.TypeID = QStringLiteral("N");
  g().ActivityFilter.Completed = QStringLiteral("Y");
  EXPECT_EQ(listings(), (QList<int>{3}));
  g().ActivityFilter.TypeID = QStringLiteral("O");
  EXPECT_EQ(listings(), QList<int>());
}

TEST_F(GalleryActivityTest, DescriptionMatchesLiterallyInAnyCase) {
  g().ActivityFilter.Description = QStringLiteral("50%");
  EXPECT_EQ(listings(), (QList<int>{3}));
  g().ActivityFilter.Description = QStringLiteral("OPEN HOME");
  EXPECT_EQ(listings(), (QList<int>{1}));
  g().ActivityFilter.Description = QStringLiteral("N_H");  // "_" is no wildcard: "n h" does not match
  EXPECT_EQ(listings(), QList<int>());
}

TEST_F(GalleryActivityTest, NotUsedWhenOff) {
  g().ActivityFilter.DateFrom = QStringLiteral("01/03/2024");
  g().ActivityFilter.Active = QStringLiteral("N");
  EXPECT_EQ(listings(), (QList<int>{2, 1, 8, 3}));
}

struct ValueCase {
  const char *name;
  TKivoStdListData::SelectionList list;
  const char *value;
  QList<int> expected;
};

class GalleryValueTest : public GalleryTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(GalleryValueTest, MatchesLiterally) {
  list(GetParam().list) = {QString::fromUtf8(GetParam().value)};
  EXPECT_EQ(listings(), GetParam().expected);
  // Nothing a value held changed the tables.
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GalleryValueTest,
    ::testing::Values(ValueCase{"QuoteAndSemicolon", TKivoStdListData::slStreets, "O'Brien's; Road", {8}},
                      ValueCase{"PercentAndUnderscore", TKivoStdListData::slSuburbs, "100%_Bay", {8}},
                      ValueCase{"PercentIsNoWildcard", TKivoStdListData::slSuburbs, "100%", {}},
                      ValueCase{"UnderscoreIsNoWildcard", TKivoStdListData::slSuburbs, "100%XBay", {}},
                      ValueCase{"StatementInAValue", TKivoStdListData::slStreets, "x'); delete from listings; --", {}},
                      ValueCase{"PatternStar", TKivoStdListData::slListingRefs, "A000*", {2, 1, 3}},
                      ValueCase{"PatternWithoutStarIsExact", TKivoStdListData::slListingRefs, "B0008", {8}},
                      ValueCase{"PatternPercentLiteral", TKivoStdListData::slListingRefs, "A%*", {}},
                      ValueCase{"PatternUnderscoreLiteral", TKivoStdListData::slListingRefs, "A_00*", {}},
                      ValueCase{"Category", TKivoStdListData::slCategories, "R", {1, 3}}),
    GalleryDSTest::RowName());

TEST_F(GalleryTest, PriceAndBedroomRangesAndCategories) {
  g().ListPriceRange = {true, 260000, 360000, 1};
  EXPECT_EQ(listings(), (QList<int>{1, 8}));
  list(TKivoStdListData::slCategories) = {QStringLiteral("R")};
  EXPECT_EQ(listings(), (QList<int>{1}));
}

TEST_F(GalleryTest, TemperatureFromAFixedOperator) {
  g().ExtraSQL = {QStringLiteral("SQL=Temperature >= 3"), QStringLiteral("Equality=0"),
                  QStringLiteral("Temperature=3")};
  EXPECT_EQ(listings(), (QList<int>{2, 3}));
  g().ExtraSQL = {QStringLiteral("Equality=2"), QStringLiteral("Temperature=3")};
  EXPECT_EQ(listings(), (QList<int>{2, 1}));
  // The "SQL" line is never run.
  g().ExtraSQL = {QStringLiteral("SQL=1=1); delete from listings; --")};
  EXPECT_EQ(listings(), (QList<int>{2, 1, 8, 3}));
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 8);
}

TEST_F(GalleryTest, OrdersFromTheSortTablesOnly) {
  ASSERT_FALSE(g().SetSortIndex(gpListings, 12));  // "Custom" wants its dialog
  g().SetSortIndex(gpListings, 0);
  EXPECT_EQ(listings(), (QList<int>{1, 2, 3, 8}));
  g().ListingsOrderBy = QStringLiteral("Listings.Ref; delete from listings");
  EXPECT_EQ(listings(), (QList<int>{2, 1, 8, 3}));
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 8);
}

// Blanks sort first on either engine, as the dataset layer orders them, in the orders whose
// first rows PostgreSQL reads down an index (price and ref).
// The vendor surname order (index 11) puts a listing without a vendor first, with the blank
// surnames, on both engines.
TEST_F(GalleryTest, AListingWithoutAVendorComesFirstInTheVendorSurnameOrder) {
  db::ExecQuery(QStringLiteral("update LISTINGS set Vendor = 0 where Code = 3"), QStringLiteral("KIVO"));
  ASSERT_EQ(GalleryOrderBy(gpListings, 11), QStringLiteral("surname"));
  g().SetSortIndex(gpListings, 11);
  EXPECT_EQ(listings(), (QList<int>{3, 1, 2, 8}));
  g().OpenListings();
  g().ListingsQuery.first();
  EXPECT_TRUE(g().ListingsQuery.field(QStringLiteral("surname")).asString().isEmpty());
}

TEST_F(GalleryTest, AListingWithoutAPriceOrRefComesFirstInThoseOrders) {
  addListing(30, "", "A", QStringLiteral("Blank Street"), QStringLiteral("North"), "", 0,
             {{"CurrPrice", QVariant()}, {"Ref", QVariant()}});
  for (const int index : {0, 2}) {
    SCOPED_TRACE(GalleryOrderBy(gpListings, index).toStdString());
    g().SetSortIndex(gpListings, index);
    const QList<int> shown = listings();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), 30);
  }
}

TEST_F(GalleryTest, SalesOrderFollowsTheSettingFromCreation) {
  kivoIni().writeString(QStringLiteral("Gallery"), QStringLiteral("SortOrderSales"), QStringLiteral("0"));
  EXPECT_EQ(g().SalesSortIndex, 0);
  EXPECT_EQ(salesRows(), (QList<int>{2, 1, 4}));  // by sale date
  g().SetSortIndex(gpSales, 1);
  g().SelectionDates[TKivoStdListData::sdSoldFrom].clear();
  EXPECT_EQ(salesRows(), (QList<int>{3, 2, 1, 4}));  // by sale price, all of them
}

TEST_F(GalleryTest, SalesReferencePatterns) {
  list(TKivoStdListData::slSalesRefs) = {QStringLiteral("RS*"), QStringLiteral("RU400")};
  EXPECT_EQ(salesRows(), (QList<int>{1, 4}));
}

TEST_F(GalleryTest, InvalidDateLeavesTheQueryClosed) {
  g().SelectionDates[TKivoStdListData::sdListedFrom] = QStringLiteral("31/02/x");
  EXPECT_THROW(g().OpenListings(), EConvertError);
  EXPECT_FALSE(g().ListingsQuery.isActive());
}

TEST_F(GalleryTest, ShowSqlListsTheBoundValues) {
  list(TKivoStdListData::slStreets) = {QStringLiteral("O'Brien's; Road")};
  const QString text = g().ListingsStatement().Describe();
  EXPECT_FALSE(g().ListingsStatement().Sql().contains(QStringLiteral("O'Brien")));
  EXPECT_TRUE(text.contains(QStringLiteral("'O'Brien's; Road'"))) << text.toStdString();
}

// ---- The internet-listing filter

TEST_F(GalleryTest, RealEnzFilterReadsTheRecords) {
  g().RealENZFilter = 1;
  EXPECT_EQ(listings(), QList<int>());
  addRow("REALENZ_MAIN", {{"Ref", "A0001"}});
  EXPECT_EQ(listings(), (QList<int>{1}));
  g().RealENZFilter = -1;
  EXPECT_EQ(listings(), (QList<int>{2, 8, 3}));
  g().RealENZFilter = 0;
  EXPECT_EQ(listings(), (QList<int>{2, 1, 8, 3}));
}

// ---- Calculated fields

TEST_F(GalleryTest, ListingCalculatedFields) {
  addListing(9, "A0009", "A", "Hill Road", "Hamilton", "North", 5, {{"Category", "L"}});
  addListing(10, "A0010", "A", "Hill Road", "Hamilton", "North", 500000,
             {{"PriceComment", "Offers over <$>"}, {"Category", "X"}});
  T__dmGallery &m = g();
  m.OpenListings();
  db::Query &q = m.ListingsQuery;
  ASSERT_TRUE(q.locate(QStringLiteral("code"), 1));
  EXPECT_EQ(q.field(QStringLiteral("DisplayPrice")).asString(), QStringLiteral("$300,000"));
  EXPECT_EQ(q.field(QStringLiteral("Address")).asString(), QStringLiteral("12 Main Street"));
  EXPECT_EQ(q.field(QStringLiteral("CatDesc")).asString(), QStringLiteral("Residential"));
  EXPECT_EQ(q.field(QStringLiteral("StyleCat")).asString(), QStringLiteral(" Residential"));
  EXPECT_EQ(q.field(QStringLiteral("code_1")).asInteger(), 1001);
  EXPECT_EQ(q.field(QStringLiteral("surname")).asString(), QStringLiteral("Vendor 1"));
  ASSERT_TRUE(q.locate(QStringLiteral("code"), 9));
  EXPECT_EQ(q.field(QStringLiteral("DisplayPrice")).asString(), QStringLiteral("By Negotiation"));
  EXPECT_EQ(q.field(QStringLiteral("Address")).asString(), QStringLiteral("Hill Road"));
  ASSERT_TRUE(q.locate(QStringLiteral("code"), 10));
  EXPECT_EQ(q.field(QStringLiteral("DisplayPrice")).asString(), QStringLiteral("Offers over $500,000"));
  EXPECT_EQ(q.field(QStringLiteral("CatDesc")).asString(), QString());
}

TEST_F(GalleryTest, CalculationSkippedWhileControlsDisabled) {
  // A walk over ticked rows disables the controls: only stored columns are read, and the
  // calculation runs again once they are enabled.
  T__dmGallery &m = g();
  m.OpenListings();
  m.OpenSales();
  m.ListingsQuery.disableControls();
  m.SalesQuery.disableControls();
  m.ListingsQuery.next();
  m.SalesQuery.next();
  EXPECT_EQ(m.ListingsQuery.field(QStringLiteral("code")).asInteger(), 1);
  EXPECT_EQ(m.ListingsQuery.field(QStringLiteral("DisplayPrice")).asString(), QString());
  EXPECT_EQ(m.SalesQuery.field(QStringLiteral("CatDesc")).asString(), QString());
  m.ListingsQuery.enableControls();
  m.SalesQuery.enableControls();
  EXPECT_EQ(m.ListingsQuery.field(QStringLiteral("DisplayPrice")).asString(), QStringLiteral("$300,000"));
  EXPECT_EQ(m.SalesQuery.field(QStringLiteral("CatDesc")).asString(), QStringLiteral("Residential"));
}

TEST_F(GalleryTest, SaleCalculatedFields) {
  T__dmGallery &m = g();
  m.OpenSales();
  db::Query &q = m.SalesQuery;
  ASSERT_TRUE(q.locate(QStringLiteral("code"), 1));
  EXPECT_EQ(q.field(QStringLiteral("dom")).asInteger(), 31);
  EXPECT_EQ(q.field(QStringLiteral("SaleMonthYear")).asString(), QStringLiteral("Feb 24"));
  EXPECT_EQ(q.field(QStringLiteral("CatDesc")).asString(), QStringLiteral("Residential"));
  EXPECT_EQ(q.field(QStringLiteral("Address")).asString(), QStringLiteral("12 Main Street"));
  ASSERT_TRUE(q.locate(QStringLiteral("code"), 2));
  EXPECT_EQ(q.field(QStringLiteral("dom")).asInteger(), 0);  // no list date
  ASSERT_TRUE(q.locate(QStringLiteral("code"), 4));
  EXPECT_EQ(q.field(QStringLiteral("dom")).asInteger(), 1);  // listed and sold the same day
}

// ---- Report rows

TEST_F(GalleryTest, CurrentRowsGoIntoTmp) {
  setSystemField(QStringLiteral("ListCodesKeep"), QStringLiteral("RS,RU"));
  Create_ReportDS();
  TReportDS &report = *ReportDS();
  report.ClearTmp();
  // The "For" contact: one of the acting salesperson's.
  addRow("CONTACT", {{"Code", 3001}, {"Surname", "Buyer"}, {"Sper", "KH"}});
  T__dmGallery &m = g();
  m.Contact.open();
  ASSERT_TRUE(m.Contact.locate(QStringLiteral("Code"), 3001));
  addRow("LISTINGS", {{"Code", 11},
                      {"Ref", "A0011"},
                      {"Property", 1001},
                      {"Vendor", 2001},
                      {"Status", "A"},
                      {"CurrPrice", 100},
                      {"ListPrice", 120000},
                      {"Bedrooms", 3.6},
                      {"ListBy", "KH"},
                      {"ListDate", kToday.addDays(-20)}});
  m.OpenListings();
  m.OpenSales();
  ASSERT_TRUE(m.ListingsQuery.locate(QStringLiteral("code"), 11));
  m.AddCurrentToReport(report, 1, 0, QStringLiteral("L"));
  ASSERT_TRUE(m.SalesQuery.locate(QStringLiteral("code"), 1));
  m.AddCurrentToReport(report, 2, 1, QStringLiteral("S"));
  ASSERT_TRUE(m.SalesQuery.locate(QStringLiteral("code"), 2));
  m.AddCurrentToReport(report, 2, 2, QStringLiteral("S"));

  db::Table tmp(QStringLiteral("tmp"));
  tmp.setDatabaseName(QStringLiteral("TMP"));
  tmp.open();
  ASSERT_EQ(tmp.recordCount(), 3);
  tmp.first();
  EXPECT_EQ(tmp.field(QStringLiteral("TypeID")).asString(), QStringLiteral("L"));
  EXPECT_EQ(tmp.field(QStringLiteral("GroupId")).asInteger(), 1);
  EXPECT_EQ(tmp.field(QStringLiteral("SubGroup")).asInteger(), 1);
  EXPECT_EQ(tmp.field(QStringLiteral("Listing")).asInteger(), 11);
  EXPECT_EQ(tmp.field(QStringLiteral("Prop")).asInteger(), 1001);
  EXPECT_EQ(tmp.field(QStringLiteral("Beds")).asString(), QStringLiteral("4"));
  EXPECT_EQ(tmp.field(QStringLiteral("ListPrice")).asFloat(), 120000);
  EXPECT_EQ(tmp.field(QStringLiteral("Dom")).asInteger(), 20);
  EXPECT_EQ(tmp.field(QStringLiteral("SperLinkCode")).asString(), QStringLiteral("KH"));
  EXPECT_EQ(tmp.field(QStringLiteral("Contact")).asInteger(), 3001);
  tmp.next();
  EXPECT_EQ(tmp.field(QStringLiteral("TypeID")).asString(), QStringLiteral("S"));
  EXPECT_EQ(tmp.field(QStringLiteral("SubGroup")).asInteger(), 2);
  EXPECT_EQ(tmp.field(QStringLiteral("Item")).asInteger(), 1);
  EXPECT_EQ(tmp.field(QStringLiteral("Sale")).asInteger(), 1);
  EXPECT_EQ(tmp.field(QStringLiteral("Prop")).asInteger(), 1001);
  EXPECT_EQ(tmp.field(QStringLiteral("SalePrice")).asFloat(), 500000);
  EXPECT_EQ(tmp.field(QStringLiteral("SaleDate")).asDate(), QDate(2024, 2, 1));
  EXPECT_EQ(tmp.field(QStringLiteral("SaleYYMM")).asInteger(), 20240833);
  EXPECT_EQ(tmp.field(QStringLiteral("SaleMonth")).asString(), QStringLiteral("Feb24"));
  EXPECT_EQ(tmp.field(QStringLiteral("Dom")).asInteger(), 31);
  EXPECT_TRUE(tmp.field(QStringLiteral("OnMyMarketShare")).asBoolean());
  tmp.next();
  EXPECT_EQ(tmp.field(QStringLiteral("Sale")).asInteger(), 2);
  EXPECT_EQ(tmp.field(QStringLiteral("Dom")).asInteger(), 0);
  EXPECT_FALSE(tmp.field(QStringLiteral("OnMyMarketShare")).asBoolean());
}

TEST_F(GalleryTest, OwnSaleRefFromTheOfficeSettings) {
  setSystemField(QStringLiteral("ListCodesKeep"), QStringLiteral("RS,RU"));
  EXPECT_TRUE(g().IsOwnSaleRef(QStringLiteral("RS1234")));
  EXPECT_TRUE(g().IsOwnSaleRef(QStringLiteral("RU1")));
  EXPECT_FALSE(g().IsOwnSaleRef(QStringLiteral("XRS12")));
}

TEST_F(GalleryTest, PhotoOnlineSince) {
  const QDateTime when(QDate(2024, 3, 1), QTime(9, 15));
  addRow("PHOTOSONLINE",
         {{"ProfileName", "TradeMe"}, {"ListingRef", "A0001"}, {"PhotoNumber", 2}, {"WhenUploaded", when}});
  EXPECT_EQ(g().PhotoOnlineSince(QStringLiteral("TradeMe"), QStringLiteral("A0001"), 2), when);
  EXPECT_FALSE(g().PhotoOnlineSince(QStringLiteral("TradeMe"), QStringLiteral("A0001"), 3).isValid());
  EXPECT_FALSE(g().PhotoOnlineSince(QStringLiteral("RealENZ"), QStringLiteral("A0001"), 2).isValid());
}

TEST_F(GalleryTest, NewSalePictureNameFromTheSettings) {
  addPicture(QStringLiteral("RE000001.jpg"));
  const QString fresh = NewSalePictureName(QString(), QString());
  EXPECT_TRUE(fresh.startsWith(QStringLiteral("RE"))) << fresh.toStdString();
  EXPECT_NE(fresh, QStringLiteral("RE000001"));  // a name whose picture exists is not handed out
  EXPECT_EQ(NewSalePictureName(QStringLiteral("qx000001"), QString()), QStringLiteral("QX000001"));
  kivoIni().writeString(QStringLiteral("Gallery"), QStringLiteral("SalesPhotoPrefix"), QStringLiteral("SP"));
  EXPECT_TRUE(NewSalePictureName(QStringLiteral("QX000001"), QString()).startsWith(QStringLiteral("SP")));
}

// ---- Rules of the inherited tables

TEST_F(GalleryTest, ActivityBelongsToTheCurrentListing) {
  T__dmGallery &m = g();
  m.Listings.open();
  ASSERT_TRUE(m.Listings.locate(QStringLiteral("Code"), 3));
  m.Activity.open();
  ASSERT_TRUE(m.Activity.append());
  m.Activity.field(QStringLiteral("TypeID")).setAsString(QStringLiteral("N"));
  m.Activity.field(QStringLiteral("Listing")).setAsInteger(99);
  m.Activity.field(QStringLiteral("Date_")).setAsDate(kToday);
  ASSERT_TRUE(m.Activity.post());
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Listing = 3")), 1);
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Listing = 99")), 0);
}

TEST_F(GalleryTest, DeletingASaleRebuildsTheQueries) {
  T__dmGallery &m = g();
  m.OpenSales();
  ASSERT_TRUE(m.SalesQuery.locate(QStringLiteral("code"), 1));
  m.sales.open();
  ASSERT_EQ(m.sales.field(QStringLiteral("Ref")).asString(), QStringLiteral("RS100"));
  ASSERT_TRUE(m.sales.deleteRecord());
  EXPECT_TRUE(m.SalesQuery.isActive());
  EXPECT_EQ(codes(m.SalesQuery), (QList<int>{2, 4}));

  int rebuilt = 0;
  m.RefreshQueries = [&rebuilt] { ++rebuilt; };
  ASSERT_TRUE(m.SalesQuery.locate(QStringLiteral("code"), 4));
  ASSERT_TRUE(m.sales.deleteRecord());
  EXPECT_EQ(rebuilt, 1);
}

// ---- The selection as one value and back

TEST_F(GalleryTest, CriteriaWrittenBackSelectTheSameRows) {
  list(TKivoStdListData::slStreets) = {QStringLiteral("Main Street"), QStringLiteral("O'Brien's; Road")};
  list(TKivoStdListData::slStatuses) = {QStringLiteral("A"), QStringLiteral("W")};
  g().ListPriceRange = {true, 260000, 500000, 0};
  g().SalePriceRange = {true, 400000, 550000, 0};
  g().SelectionDates[TKivoStdListData::sdSoldFrom] = QStringLiteral("01/01/2023");
  const QList<int> listed = listings();
  const QList<int> sold = salesRows();
  ASSERT_EQ(listed, (QList<int>{5, 6, 1, 8, 3}));
  ASSERT_EQ(sold, (QList<int>{1}));
  const TGallerySelection chosen = g().Criteria();
  g().ResetGallerySelection();
  ASSERT_NE(listings(), listed);
  g().SetCriteria(chosen);
  EXPECT_EQ(g().ListingsStatement(), TGalleryStatement(BuildListingsStatement(chosen, "KH", false, kToday)));
  EXPECT_EQ(listings(), listed);
  EXPECT_EQ(salesRows(), sold);
}

// ---- An office with more rows than the Gallery reads at open

// Current listings and sales of the period, many more than the queries read at open, made by the
// engine: prices in fifty steps and suburbs and streets repeating, so every order has ties.
class GalleryManyRowsTest : public GalleryTest {
protected:
  static constexpr int kMany = 620;

  void SetUp() override {
    GalleryTest::SetUp();
    const bool sqlite = db::engineOf(QStringLiteral("KIVO")) == db::Engine::SQLite;
    const QString day = sqlite ? QStringLiteral("date('2023-06-01', '+' || (i % 200) || ' days')")
                               : QStringLiteral("DATE '2023-06-01' + (i % 200)");
    generate("PROPERTY", "Code, Street, Suburb, LandAreaM2",
             QStringLiteral("10000 + i, 'Street ' || (i % 37), 'Suburb ' || (i % 11), 400 + (i % 13) * 50"));
    generate("CONTACT", "Code, Surname", QStringLiteral("20000 + i, 'Vendor ' || i"));
    generate("LISTINGS", "Code, Ref, Property, Vendor, Status, ListType, CurrPrice, ListPrice, Bedrooms, ListDate",
             QStringLiteral("100 + i, 'M' || (1000 + i), 10000 + i, 20000 + i, 'A', 'SOL', 100000 + (i % 50) * 1000, "
                            "110000 + (i % 50) * 1000, i % 5, %1")
                 .arg(day));
    generate("SALES", "Code, Ref, Property, SaleDate, SalePrice, ListPrice, Beds",
             QStringLiteral("100 + i, 'RS' || (1000 + i), 10000 + i, %1, 300000 + (i % 40) * 1000, "
                            "320000 + (i % 40) * 1000, i % 6")
                 .arg(day));
    // The server's own analysis of the new rows would come when its autovacuum wakes, mid-test
    // on a slow run, and a plan made after it may list rows that tie in another order than the
    // whole read before it did: the statistics are made now, so every read plans alike.
    if (!sqlite) {
      QSqlQuery analyze(db::connection(QStringLiteral("KIVO")));
      ASSERT_TRUE(analyze.exec(QStringLiteral("ANALYZE property, contact, listings, sales")))
          << analyze.lastError().text().toStdString();
    }
  }

  static void generate(const char *table, const char *columns, const QString &values) {
    db::Query::execSql(QStringLiteral("KIVO"),
                       QStringLiteral("INSERT INTO %1 (%2) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                      "FROM n WHERE i < :count) SELECT %3 FROM n")
                           .arg(QLatin1String(table), QLatin1String(columns), values),
                       {{QStringLiteral("count"), kMany}});
  }

  // The page's statement read whole by a query of its own.
  QList<int> wholeRead(int page) {
    db::Query whole(QStringLiteral("KIVO"));
    (page == gpListings ? g().ListingsStatement() : g().SalesStatement()).ApplyTo(whole);
    whole.open();
    return codes(whole);
  }
  static int codeOf(db::Dataset &q) { return int(std::llround(q.field(QStringLiteral("code")).asFloat())); }
};

// In every sort order of both pages: the count and the first rows at open, nothing more read
// while the program idles, and then the same rows in the same order as the statement read whole,
// the last one reached by a move to the last record and a row past the first ones found by a
// search where the whole read has it.
TEST_F(GalleryManyRowsTest, TheFirstRowsAtOpenThenTheRestAsAWholeReadListsIt) {
  for (const int page : {int(gpListings), int(gpSales)}) {
    for (int index = 0; index < GallerySortItems(page).size(); ++index) {
      if (IsCustomSortIndex(page, index))
        continue;
      SCOPED_TRACE(QStringLiteral("page %1, order %2").arg(page).arg(GalleryOrderBy(page, index)).toStdString());
      g().SetSortIndex(page, index);
      const QList<int> expected = wholeRead(page);
      ASSERT_GT(expected.size(), db::Query::kReadOnToCount);
      db::Query &q = page == gpListings ? g().ListingsQuery : g().SalesQuery;
      page == gpListings ? g().OpenListings() : g().OpenSales();
      QCoreApplication::processEvents();
      // SQLite reads the rest at idle all the same (its open statement would hold a read snapshot)
      // unless the first rows were read apart (their statement ended).
      const bool waits = db::engineOf(QStringLiteral("KIVO")) != db::Engine::SQLite ||
                         (page == gpListings && g().ListingsStatement().FirstRowsApart);
      EXPECT_EQ(q.hasPendingRows(), waits);
      EXPECT_EQ(q.recordCount(), expected.size());
      EXPECT_EQ(codeOf(q), expected.first());
      EXPECT_EQ(q.hasPendingRows(), waits);

      const int sought = expected[expected.size() - 20];
      EXPECT_TRUE(q.locate(QStringLiteral("code"), sought));
      EXPECT_EQ(q.recNo(), expected.size() - 19);
      EXPECT_FALSE(q.hasPendingRows());

      page == gpListings ? g().OpenListings() : g().OpenSales();
      q.last();
      EXPECT_EQ(codeOf(q), expected.last());
      EXPECT_EQ(q.recNo(), expected.size());
      EXPECT_EQ(codes(q), expected);
    }
  }
}

}  // namespace GalleryDSTest
}  // namespace kivo::test
