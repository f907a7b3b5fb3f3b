// The report data module: selection rows, date range, category links, calculated pictures, salesperson tables, invoices.
#include "MainMenuFixture.h"

#include "db/DbError.h"
#include "db/MemDataset.h"

using namespace kivo;
using kivo::test::MenuTest;

namespace {

using ReportDSTest = MenuTest;

// Runs the report data module against tables the fixture seeds: addRow puts rows in,
// Create_ReportDS() builds the module, and ReportDS() returns the object under test. Selection
// rows enter through AddTmpRow and leave through ClearTmp, both working on the dataset that TmpDS
// points to, normally Tmp. The salesperson tables follow another position: SperCurr the acting
// user's SperCode, SperCurrExtra the row of SperCurr, and Spers2 the current listing while it is
// linked.
TEST_F(ReportDSTest, DoRefreshOpensAndFindsTheActingSalesperson) {
  addRow(QStringLiteral("SPERS"), {{"LinkCode", "B"}, {"MonthGoal", 5000.0}});
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  EXPECT_TRUE(r.SysFile.isActive());
  // Creation leaves SperCurr closed, so the DoRefresh below has to open it as well as find the
  // row.
  EXPECT_FALSE(r.SperCurr.isActive());

  UserPermission()->SperCode = QStringLiteral("B");
  r.DoRefresh(r.SperCurr);
  ASSERT_TRUE(r.SperCurr.isActive());
  EXPECT_EQ(r.SperCurr.field("LinkCode").asString(), QStringLiteral("B"));
  EXPECT_EQ(r.SperCurr.field("FullName").asString(), QStringLiteral("Brown"));
  r.SperCurrExtra.open();
  EXPECT_EQ(r.SperCurrExtra.recordCount(), 1);
  EXPECT_EQ(r.SperCurrExtra.field("MonthGoal").asFloat(), 5000.0);

  // Only salespeople: a buyer's code leaves the table where it was.
  UserPermission()->SperCode = QStringLiteral("Z");
  r.DoRefresh(r.SperCurr);
  EXPECT_EQ(r.SperCurr.field("LinkCode").asString(), QStringLiteral("B"));
  // The full count shows that DoRefresh moves to a row and does not narrow the table to the acting
  // salesperson.
  EXPECT_EQ(r.SperCurr.recordCount(), 4);

  // A salesperson without a SPERS row has none.
  UserPermission()->SperCode = QStringLiteral("A");
  r.DoRefresh(r.SperCurr);
  // SperCurrExtra was opened while SperCurr stood on B and is not reopened here; it empties
  // because SperCurr moved to A.
  EXPECT_TRUE(r.SperCurrExtra.isEmpty());
}

TEST_F(ReportDSTest, SecondSalespersonFollowsTheListingUntilUnlinked) {
  addRow(QStringLiteral("LISTINGS"), {{"Code", 1}, {"Ref", "A001"}, {"ListBy2", "C"}});
  addRow(QStringLiteral("LISTINGS"), {{"Code", 2}, {"Ref", "A002"}, {"ListBy2", "A"}});
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();

  // Linked before the tables are opened: Spers2 must come up on C, the ListBy2 of the first
  // listing, and then follow listings.next() to A with no further call.
  r.LinkSpers2(&listings);
  r.OpenTables();
  EXPECT_TRUE(r.Spers2Linked());
  EXPECT_EQ(r.Spers2.field("LinkCode").asString(), QStringLiteral("C"));
  listings.next();
  EXPECT_EQ(r.Spers2.field("LinkCode").asString(), QStringLiteral("A"));
  EXPECT_EQ(r.Spers2.field("FullName").asString(), QStringLiteral("Adams"));

  r.UnlinkSpers2();
  EXPECT_FALSE(r.Spers2Linked());
  EXPECT_TRUE(r.Spers2.locate("LinkCode", QStringLiteral("B")));
  // Moving back to the first listing, whose ListBy2 is C, would drag Spers2 to C if the link were
  // still live; staying on B proves it is gone.
  listings.first();
  EXPECT_EQ(r.Spers2.field("LinkCode").asString(), QStringLiteral("B"));
}

TEST_F(ReportDSTest, SecondSalespersonCannotBeChangedThroughTheReport) {
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  r.OpenTables();
  EXPECT_FALSE(r.Spers2.canModify());
  EXPECT_THROW(r.Spers2.edit(), db::DbError);
  EXPECT_THROW(r.Spers2.append(), db::DbError);
  EXPECT_THROW(r.Spers2.deleteRecord(), db::DbError);
}

// A listing row as the listing modules hand it over.
TReportFields listingRow(int listing, qint64 item, const QString &sper = QString()) {
  TReportFields f;
  // Group and subgroup are the same for each row made here, so Item alone decides the order unless
  // the caller changes GroupId.
  f.GroupId = 1;
  f.SubGroup = 0;
  f.Item = item;
  f.TypeID = QStringLiteral("L");
  f.Listing = listing;
  f.SperLinkCode = sper;
  return f;
}

TEST_F(ReportDSTest, AddTmpRowWritesEveryFieldAndClearTmpEmptiesTheRows) {
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  TReportFields f;
  // Clearing first gives SaleDate, which is not set below, the invalid date that must end up as
  // null in the row.
  ClearReportFields(f);
  f.Listing = 11;
  f.SaleNum = 2;
  f.Contact = 7;
  f.Sale = 5;
  f.Prop = 9;
  f.GroupId = 1;
  f.SubGroup = 3;
  f.Item = 4;
  f.Activity = 12;
  f.Sys_No = 6;
  f.Sper = 8;
  f.Invoice = 42;
  f.TypeID = QStringLiteral("S");
  f.OnMyMarketShare = true;
  f.ListDate = QDateTime(QDate(2024, 1, 10), QTime(0, 0));
  f.DOM = 65;
  f.Beds = 3;
  f.SaleYYMM = 20241666;
  f.ListYYMM = 20240000;
  f.SaleMonth = QStringLiteral("Mar24");
  f.ListMonth = QStringLiteral("Jan24");
  f.ListPrice = 450000;
  f.SalePrice = 462500.5;
  f.SperLinkCode = QStringLiteral("B");
  r.AddTmpRow(f);

  db::Table tmp(QStringLiteral("tmp"));
  tmp.open();
  ASSERT_EQ(tmp.recordCount(), 1);
  // Values are compared as text so that one loop serves integers, decimals and strings: 462500.5
  // must read back as "462500.5", and the number 3 in Beds as "3". The streamed field name tells
  // which column failed.
  for (const auto &[field, value] : std::initializer_list<std::pair<const char *, QVariant>>{
           {"Listing", 11}, {"SaleNum", 2}, {"Contact", 7}, {"Sale", 5}, {"Prop", 9}, {"GroupId", 1},
           {"SubGroup", 3}, {"Item", 4}, {"Activity", 12}, {"Sys_No", 6}, {"Sper", 8}, {"Invoice", 42},
           {"TypeID", "S"}, {"Dom", 65}, {"Beds", "3"}, {"SaleYYMM", 20241666}, {"ListYYMM", 20240000},
           {"SaleMonth", "Mar24"}, {"ListMonth", "Jan24"}, {"ListPrice", 450000.0}, {"SalePrice", 462500.5},
           {"SperLinkCode", "B"}})
    EXPECT_EQ(tmp.field(QString::fromLatin1(field)).asString(), value.toString()) << field;
  EXPECT_TRUE(tmp.field(QStringLiteral("OnMyMarketShare")).asBoolean());
  EXPECT_EQ(tmp.field(QStringLiteral("ListDate")).asDate(), QDate(2024, 1, 10));
  // No sale date in the record: none in the row.
  EXPECT_TRUE(tmp.field(QStringLiteral("SaleDate")).isNull());

  // A filter on the rows does not keep any of them from being emptied.
  r.AddTmpRow(listingRow(12, 5));
  // The filter shows only the second row (type L) and hides the first (type S). Deleting just the
  // visible rows would leave the S row behind.
  r.Tmp.setFilter(QStringLiteral("TypeID = 'L'"));
  r.Tmp.setFiltered(true);
  r.ClearTmp();
  EXPECT_FALSE(r.Tmp.filtered());
  EXPECT_TRUE(r.Tmp.isEmpty());
  // Counted by table name and not through r.Tmp, whose own view could hide a leftover row.
  EXPECT_EQ(rows(QStringLiteral("tmp")), 0);
  EXPECT_FALSE(r.Tmp.controlsDisabled());
}

TEST_F(ReportDSTest, RowsComeInGroupSubGroupItemOrder) {
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  r.ClearTmp();
  // Added in the reverse of the wanted order: insertion order would give 30, 20, 10, while sorting
  // by group and then item gives 10, 20, 30.
  for (const auto &[group, item, listing] : {std::tuple{2, 1, 30}, std::tuple{1, 2, 20}, std::tuple{1, 1, 10}}) {
    TReportFields f = listingRow(listing, item);
    f.GroupId = group;
    r.AddTmpRow(f);
  }
  QList<int> order;
  for (r.Tmp.first(); !r.Tmp.eof(); r.Tmp.next())
    order << r.Tmp.field(QStringLiteral("Listing")).asInteger();
  EXPECT_EQ(order, (QList<int>{10, 20, 30}));
}

TEST_F(ReportDSTest, AnInMemorySelectionIsFilledAndEmptiedToo) {
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  db::MemDataset memory;
  // The memory dataset takes its columns from Tmp, so the field names AddTmpRow writes exist there
  // too.
  memory.setFields(r.Tmp.tableDef().storedFields());
  r.TmpDS.setDataSet(&memory);
  r.AddTmpRow(listingRow(1, 1));
  r.AddTmpRow(listingRow(2, 2));
  EXPECT_EQ(memory.recordCount(), 2);
  // The table behind Tmp stays empty, which shows that the rows went through TmpDS and not
  // straight to Tmp.
  EXPECT_EQ(rows(QStringLiteral("tmp")), 0);
  r.ClearTmp();
  EXPECT_EQ(memory.storedRowCount(), 0);
  // The module outlives the local memory dataset, so TmpDS must point back to Tmp before that
  // dataset is destroyed.
  r.TmpDS.setDataSet(&r.Tmp);
}

TEST(ReportFields, ClearResetsEveryValue) {
  TReportFields f;
  f.Listing = 3;
  f.TypeID = QStringLiteral("L");
  f.OnMyMarketShare = true;
  // Each field starts with a value other than its cleared one, so a field that ClearReportFields
  // skipped would show up below.
  f.SaleDate = QDateTime::currentDateTime();
  f.ListPrice = 1.5;
  f.SperLinkCode = QStringLiteral("B");
  ClearReportFields(f);
  EXPECT_EQ(f.Listing, 0);
  EXPECT_TRUE(f.TypeID.isEmpty());
  EXPECT_FALSE(f.OnMyMarketShare);
  EXPECT_FALSE(f.SaleDate.isValid());
  EXPECT_EQ(f.ListPrice, 0.0);
  EXPECT_TRUE(f.SperLinkCode.isEmpty());
}

}  // namespace
