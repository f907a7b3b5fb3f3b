// The report data module's salesperson tables: the current salesperson with their SPERS row, and the listing's second salesperson.
#include "MainMenuFixture.h"

#include "db/DbError.h"

using namespace kivo;
using kivo::test::MenuTest;

namespace {

using ReportDSTest = MenuTest;

TEST_F(ReportDSTest, DoRefreshOpensAndFindsTheActingSalesperson) {
  addRow(QStringLiteral("SPERS"), {{"LinkCode", "B"}, {"MonthGoal", 5000.0}});
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  EXPECT_TRUE(r.SysFile.isActive());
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
  EXPECT_EQ(r.SperCurr.recordCount(), 4);

  // A salesperson without a SPERS row has none.
  UserPermission()->SperCode = QStringLiteral("A");
  r.DoRefresh(r.SperCurr);
  EXPECT_TRUE(r.SperCurrExtra.isEmpty());
}

TEST_F(ReportDSTest, SecondSalespersonFollowsTheListingUntilUnlinked) {
  addRow(QStringLiteral("LISTINGS"), {{"Code", 1}, {"Ref", "A001"}, {"ListBy2", "C"}});
  addRow(QStringLiteral("LISTINGS"), {{"Code", 2}, {"Ref", "A002"}, {"ListBy2", "A"}});
  Create_ReportDS();
  TReportDS &r = *ReportDS();
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();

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

}  // namespace
