// The listing categories' data module: filled once from the CATEGORY list, saved back in one
// transaction with counter codes, and the two portal look-ups.
#include "DataFixture.h"

#include "data/listings/ListingCategoryData.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/StatementCount.h"

using namespace kivo;

namespace listingcategorydatatest {

// Holds one CODEDATA row by value, so a test can compare the category list before and after a save
// with no table left open. categoryRows fills it by position, so a reordered field here must be
// reordered there too.
struct CodeRow {
  int code;
  // The extra text is the stored ExtraString1, which the module offers as Allvane when it fills
  // its own table.
  QString shortCode, description, extra;
  int group;
  QString picture;
};

class ListingCategoryDataTest : public test::ShellTest {
protected:
  void SetUp() override {
    // The base set-up comes first, because the delete and the row count below need a database to
    // work on.
    ShellTest::SetUp();
    // The blank data's own categories are not this test's.
    db::ExecQuery("DELETE FROM CODEDATA WHERE TypeID = ?", "KIVO", {"CATEGORY"});
    // Counted after the delete and before a test adds rows, so it stands for the codes of the
    // other lists alone. Later totals are this figure plus what the test itself added.
    otherCodes = rows("CODEDATA");
  }
  int otherCodes = 0;
  void TearDown() override {
    // The module is let go before the base tear-down, so it does not outlive the test's database
    // and the next test creates a fresh one.
    FreeListingCategoryData();
    ShellTest::TearDown();
  }
  // Seeds the source side of the fill. A group or picture given here can be followed through a
  // save, since tests edit neither of them in the module's table.
  void addCategory(int code, const char *s, const char *d, const char *extra = "", int group = 0,
                   const char *picture = "") {
    addRow("CODEDATA", {{"Code", code},
                        {"TypeID", "CATEGORY"},
                        {"Short", s},
                        {"Description", d},
                        {"ExtraString1", extra},
                        {"GroupID", group},
                        {"Picture", picture}});
  }
  // Seeds the module's own table directly. With a row already there, creating the module copies
  // nothing from the category list, so a look-up test sees just the rows it wrote.
  void addPortalRow(const char *s, const char *tradeMe, int type = 0, int cls = 0) {
    addRow("LISTINGCATEGORY", {{"ShortCode", s},
                               {"Description", QString(QString::fromLatin1(s) + " desc")},
                               {"TradeMe", tradeMe},
                               {"RealENZ_ListingType", type},
                               {"RealENZ_ListingClassCode", cls}});
  }
  // Reads the stored rows through a table of its own, so the result shows what reached the
  // database and not what the module holds in memory.
  static QList<CodeRow> categoryRows() {
    db::Table t(QStringLiteral("CODEDATA"));
    t.open();
    QList<CodeRow> out;
    for (t.first(); !t.eof(); t.next())
      if (t.field("TypeID").asString() == QLatin1String("CATEGORY"))
        out.append({t.field("Code").asInteger(), t.field("Short").asString(), t.field("Description").asString(),
                    t.field("ExtraString1").asString(), t.field("GroupID").asInteger(), t.field("Picture").asString()});
    // Ordered by short code because a save gives out new codes. Tests can then index the result:
    // after a save of R and LB, LB is element 0 and R is element 1.
    std::sort(out.begin(), out.end(), [](const CodeRow &a, const CodeRow &b) { return a.shortCode < b.shortCode; });
    return out;
  }
};

// An office whose category list is empty meets this at every start: each table read once, and no
// transaction begun for nothing (the codes were read whole, then as the list, then again in the
// transaction, and the categories twice).
TEST_F(ListingCategoryDataTest, AnEmptyCategoryListIsReadOnceAndNothingWritten) {
  // A row of another list keeps CODEDATA from being empty, so the test also shows that such a row
  // is not taken for a category.
  addCode(9003, "LSTAT", "ZZ", "Sold", 0);
  // The log starts after the seeding and before the module is created, so the counts below cover
  // the module's statements alone.
  const db::StatementLog log;
  T__dmListingCategory &dm = CreateListingCategoryData();
  EXPECT_TRUE(dm.tListingCategory.isEmpty());
  EXPECT_EQ(log.matching(QStringLiteral("FROM \"codedata\"")), 1) << log.statements().join(u'\n').toStdString();
  EXPECT_EQ(log.matching(QStringLiteral("FROM \"listingcategory\"")), 1);
  // Both ways of starting a transaction are added up, an outer BEGIN and a nested SAVEPOINT, so
  // neither can slip by.
  EXPECT_EQ(log.matching(QStringLiteral("BEGIN")) + log.matching(QStringLiteral("SAVEPOINT")), 0);
  EXPECT_EQ(rows("LISTINGCATEGORY"), 0);
}

TEST_F(ListingCategoryDataTest, EmptyTableIsFilledFromTheCategoryListOnlyOnce) {
  addCategory(9001, "R", "Residential", "Residential,House");
  addCategory(9002, "U", "Unit", "Residential,Unit");
  // Belongs to another list, so the fill must still give 2 rows and not 3.
  addCode(9003, "LSTAT", "ZZ", "Sold", 0);
  T__dmListingCategory &dm = CreateListingCategoryData();
  EXPECT_EQ(dm.tListingCategory.recordCount(), 2);
  // The locate also moves the cursor, so the two field checks below read the row of U.
  ASSERT_TRUE(dm.tListingCategory.locate("ShortCode", "U"));
  EXPECT_EQ(dm.tListingCategory.field("Description").asString(), QStringLiteral("Unit"));
  EXPECT_EQ(dm.tListingCategory.field("Allvane").asString(), QStringLiteral("Residential,Unit"));
  // Freeing the module makes the next creation decide afresh, from the stored rows, whether a fill
  // is needed.
  FreeListingCategoryData();

  // A category added later is not copied: the table has rows already.
  addCategory(9004, "C", "Commercial");
  CreateListingCategoryData();
  // The category list now has R, U and C, yet the table stays at the two rows of the first fill.
  EXPECT_EQ(rows("LISTINGCATEGORY"), 2);
}

// One row is deleted, one edited and one appended before the save, so the category list goes from
// R and OLD to LB and R. R must keep group 7 and its picture although the edit touches neither.
TEST_F(ListingCategoryDataTest, SaveBackRenumbersAboveTheHighestCodeAndKeepsGroupAndPicture) {
  addCategory(9005, "R", "Residential", "", 7, "pic1");
  addCategory(9006, "OLD", "Gone soon", "", 2, "pic2");
  // The highest code belongs to another list. New codes must clear 9040, so numbering from the
  // highest category, 9006, would fail here.
  addCode(9040, "LSTAT", "ZZ", "Sold", 0);
  T__dmListingCategory &dm = CreateListingCategoryData();
  db::Table &lc = dm.tListingCategory;
  ASSERT_TRUE(lc.locate("ShortCode", "OLD"));
  ASSERT_TRUE(lc.deleteRecord());
  ASSERT_TRUE(lc.locate("ShortCode", "R"));
  lc.edit();
  lc.field("Description").setAsString("Houses");
  lc.field("Allvane").setAsString("Residential,House");
  ASSERT_TRUE(lc.post());
  lc.append();
  lc.field("ShortCode").setAsString("LB");
  lc.field("Description").setAsString("Lifestyle");
  ASSERT_TRUE(lc.post());

  dm.SaveToCodeData();
  const QList<CodeRow> after = categoryRows();
  ASSERT_EQ(after.size(), 2);
  EXPECT_EQ(after[0].shortCode, QStringLiteral("LB"));
  // LB has no earlier category row to take a group from, so it gets 0.
  EXPECT_EQ(after[0].group, 0);
  EXPECT_EQ(after[1].shortCode, QStringLiteral("R"));
  EXPECT_EQ(after[1].description, QStringLiteral("Houses"));
  EXPECT_EQ(after[1].extra, QStringLiteral("Residential,House"));
  EXPECT_EQ(after[1].group, 7);
  EXPECT_EQ(after[1].picture, QStringLiteral("pic1"));
  for (const CodeRow &r : after)
    EXPECT_GT(r.code, 9040) << r.shortCode.toStdString();
  EXPECT_NE(after[0].code, after[1].code);
  // The three are LB, R and the row coded 9040.
  EXPECT_EQ(rows("CODEDATA"), otherCodes + 3);  // the other lists untouched

  // The code-list editor's next row continues above them: one counter.
  const int next = db::GetNextCodeFromCntFile("KIVO", "CodeData", "Code");
  EXPECT_GT(next, std::max(after[0].code, after[1].code));
}

TEST_F(ListingCategoryDataTest, FailedSaveLeavesTheCategoryListWhole) {
  addCategory(9001, "R", "Residential", "Residential,House", 3, "p");
  addCategory(9002, "U", "Unit");
  addCode(9010, "LSTAT", "ZZ", "Sold", 0);
  T__dmListingCategory &dm = CreateListingCategoryData();
  const QList<CodeRow> before = categoryRows();
  // The counter stands just below the other list's code: the second new row collides with it.
  db::GetNextCodeFromCntFile("KIVO", "CodeData", "Code");
  // Codes then run 9009, which is free, and 9010, which the other list holds. An UPDATE changes
  // only a row that is there, so a code is drawn first.
  db::ExecQuery(QStringLiteral("UPDATE kivocounters SET lastcode = ? WHERE tablename = 'CODEDATA'"), "KIVO", {9008});
  EXPECT_ANY_THROW(dm.SaveToCodeData());
  // Read again from the database, so it shows whether the old rows came back after the first new
  // row had been written.
  const QList<CodeRow> after = categoryRows();
  ASSERT_EQ(after.size(), before.size());
  for (int i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].code, before[i].code);
    EXPECT_EQ(after[i].shortCode, before[i].shortCode);
    EXPECT_EQ(after[i].extra, before[i].extra);
    EXPECT_EQ(after[i].group, before[i].group);
  }
  // R, U and the other list's row: neither the first new row nor a gap is left behind.
  EXPECT_EQ(rows("CODEDATA"), otherCodes + 3);
}

// The stored letters go in, and the listing type and property type are the two single letters
// expected out.
struct TradeMeCase {
  const char *name, *shortCode, *stored, *listingType, *propertyType;
};
class TradeMeLookup : public ListingCategoryDataTest, public ::testing::WithParamInterface<TradeMeCase> {};

TEST_P(TradeMeLookup, StoredTwoLettersWinOtherwiseDefaultsByShortCode) {
  const TradeMeCase &c = GetParam();
  addPortalRow(c.shortCode, c.stored);
  // A second row with valid letters shows that the look-up reads the row of the code asked for.
  // Reading this one would give C and O, which no case expects.
  addPortalRow("ZZ", "CO");
  T__dmListingCategory &dm = CreateListingCategoryData();
  // Neither start value is an expected answer, so an output left unset fails the test.
  QString lt = "x", pt = "y";
  ASSERT_TRUE(dm.GetTradeMeCategory(c.shortCode, lt, pt));
  EXPECT_EQ(lt, QString::fromLatin1(c.listingType));
  EXPECT_EQ(pt, QString::fromLatin1(c.propertyType));
}

// Stored "UD" splits into U and D. A single stored letter counts as none: "C" on R gives the
// default R and H, and "X" on T still gives R and T.
INSTANTIATE_TEST_SUITE_P(
    Cases, TradeMeLookup,
    ::testing::Values(TradeMeCase{"Stored", "R", "UD", "U", "D"}, TradeMeCase{"OneLetterIgnored", "R", "C", "R", "H"},
                      TradeMeCase{"EmptySectionRS", "RS", "", "S", "S"},
                      TradeMeCase{"EmptySectionSR", "SR", "", "S", "S"}, TradeMeCase{"Apartment", "A", "", "R", "A"},
                      TradeMeCase{"TownHouseT", "T", "X", "R", "T"}, TradeMeCase{"TownHouseTH", "TH", "", "R", "T"},
                      TradeMeCase{"Unit", "U", "", "R", "U"}, TradeMeCase{"Other", "LB", "", "R", "H"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(ListingCategoryDataTest, MissingCategoryGivesNoCodes) {
  // The table holds a row, so the misses below come from the unknown code and not from an empty
  // table.
  addPortalRow("R", "RH", 1, 4);
  T__dmListingCategory &dm = CreateListingCategoryData();
  QString lt = "x", pt = "y";
  EXPECT_FALSE(dm.GetTradeMeCategory("Q", lt, pt));
  EXPECT_TRUE(lt.isEmpty() && pt.isEmpty());
  // Starting from 9 shows that a miss resets both numbers to 0 and does not leave the caller's old
  // values.
  int type = 9, cls = 9;
  EXPECT_FALSE(dm.GetRealENZCategory("Q", type, cls));
  EXPECT_EQ(type, 0);
  EXPECT_EQ(cls, 0);
}

// The first two numbers are stored in the row, the last two are what the look-up must return.
struct RealEnzCase {
  const char *name, *shortCode;
  int storedType, storedClass, type, cls;
};
class RealEnzLookup : public ListingCategoryDataTest, public ::testing::WithParamInterface<RealEnzCase> {};

// Only the type is replaced by a default; the stored class passes through. For U with type 0 and
// class 5 the answer is 2 and 5.
TEST_P(RealEnzLookup, TypeZeroTakesTheDefaultByShortCode) {
  const RealEnzCase &c = GetParam();
  addPortalRow(c.shortCode, "", c.storedType, c.storedClass);
  T__dmListingCategory &dm = CreateListingCategoryData();
  int type = -1, cls = -1;
  ASSERT_TRUE(dm.GetRealENZCategory(c.shortCode, type, cls));
  EXPECT_EQ(type, c.type);
  EXPECT_EQ(cls, c.cls);
}

// "UW" shows that the default for U goes by the first letter, while the stored type 3 shows that a
// default never replaces a type other than 0.
INSTANTIATE_TEST_SUITE_P(Cases, RealEnzLookup,
                         ::testing::Values(RealEnzCase{"Stored", "U", 3, 12, 3, 12},
                                           RealEnzCase{"UnitDefault", "U", 0, 5, 2, 5},
                                           RealEnzCase{"UStartDefault", "UW", 0, 0, 2, 0},
                                           RealEnzCase{"CommercialDefault", "CI", 0, 0, 3, 0},
                                           RealEnzCase{"OtherDefault", "R", 0, 7, 1, 7}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(ListingCategoryLists, TradeMeGroupsAndKindsAsThePickersShowThem) {
  EXPECT_EQ(TradeMeListingGroup("N"), QStringLiteral("R"));
  EXPECT_EQ(TradeMeListingGroup("L"), QStringLiteral("C"));
  // An unknown letter gives an empty group and not a fallback.
  EXPECT_TRUE(TradeMeListingGroup("Z").isEmpty());
  EXPECT_EQ(TradeMePropertyTypes("U").size(), 9);
  EXPECT_EQ(TradeMePropertyTypes("C").at(2).letter, QStringLiteral("I"));
  // An assertion, because the element reads below are valid only when five kinds are there.
  ASSERT_EQ(ReaXmlKinds().size(), 5);
  EXPECT_EQ(ReaXmlKinds().at(0).subtypes.at(10), QStringLiteral("AcreageSemi-rural"));
  EXPECT_EQ(ReaXmlKinds().at(4).subtypes.size(), 16);
}

}  // namespace listingcategorydatatest
