// "Lookup Sale": the chosen sale's own Code after a locate typed in any case, and a list read
// again on every show.
#include "SaleFixture.h"

#include "db/Query.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace kivo {
namespace {
namespace sale_lookup_test {

using test::SaleTest;

// Sale codes 11 to 13 on properties 201 to 203: a lookup handing back the property's Code
// would answer 201 to 203.
class SaleLookup : public SaleTest {
protected:
  void SetUp() override {
    // The base set-up comes first because the rows below go into the data it prepares.
    SaleTest::SetUp();
    addRow("PROPERTY", {{"Code", 201}, {"St_No", "4"}, {"Street", "Apple Lane"}});
    addRow("PROPERTY", {{"Code", 202}, {"St_No", "9"}, {"Street", "Kauri Road"}});
    addRow("PROPERTY", {{"Code", 203}, {"St_No", "1"}, {"Street", "Totara Street"}});
    addSale(11, 201, "A00011");
    addSale(12, 202, "A00012");
    addSale(13, 203, "A00013");
  }
  static void addSale(int code, int property, const QString &ref) {
    addRow("SALES", {{"Code", code}, {"Property", property}, {"Ref", ref}, {"SalePrice", code * 1000}});
  }
};

// Clicks the title of the column showing `title`.
void clickTitle(TfSaleLookup *f, const QString &title) {
  // The column is found by its title, so the tests do not depend on the order of the columns.
  auto *grid = f->findChild<QTableView *>("DBGrid1");
  ASSERT_NE(grid, nullptr);
  for (int c = 0; c < grid->model()->columnCount(); ++c)
    if (grid->model()->headerData(c, Qt::Horizontal).toString() == title) {
      // Emitting the header's signal runs whatever is connected to a title click, with no need for
      // a mouse position.
      Q_EMIT grid->horizontalHeader()->sectionClicked(c);
      return;
    }
  ADD_FAILURE() << "no column " << title.toStdString();
}

// Sorts by `title`, types `text` into "Locate" and presses OK.
void locateAndPick(TfSaleLookup *f, const QString &title, const QString &text) {
  // The column comes first: the text typed next is looked for in the column the list is sorted by.
  clickTitle(f, title);
  QTest::keyClicks(SaleTest::edit(f, "edLocate"), text);
  SaleTest::button(f, "bbOK")->click();
}

TEST_F(SaleLookup, MixedCaseLocateGivesTheSalesCode) {
  db::Table sales("SALES");
  sales.open();
  test::whenShown<TfSaleLookup>([](TfSaleLookup *f) { locateAndPick(f, "Street", "kAURi"); });
  EXPECT_EQ(ShowLookupSale(&sales), 12);
  // Besides returning the code, the lookup moves the table it was given to the chosen sale.
  EXPECT_EQ(sales.field("Code").asInteger(), 12);
  EXPECT_EQ(sales.field("Ref").asString(), "A00012");
}

TEST_F(SaleLookup, CancelGivesNothingAndLeavesTheSalesWhereTheyWere) {
  db::Table sales("SALES");
  sales.open();
  // Starts on sale 13 while the text typed below matches sale 12, so a table moved in spite of
  // Cancel would be noticed.
  ASSERT_TRUE(sales.locate("Code", 13));
  test::whenShown<TfSaleLookup>([](TfSaleLookup *f) {
    clickTitle(f, "Street");
    QTest::keyClicks(SaleTest::edit(f, "edLocate"), "kauri");
    SaleTest::button(f, "bbCancel")->click();
  });
  // 0 means that no sale was chosen.
  EXPECT_EQ(ShowLookupSale(&sales), 0);
  EXPECT_EQ(sales.field("Code").asInteger(), 13);
}

TEST_F(SaleLookup, ASaleAddedElsewhereShowsAtTheNextShow) {
  int firstCount = -1;
  test::whenShown<TfSaleLookup>([&firstCount](TfSaleLookup *f) {
    firstCount = f->List().recordCount();
    SaleTest::button(f, "bbCancel")->click();
  });
  // Without a table there is nothing to move, and the result alone carries the choice.
  EXPECT_EQ(ShowLookupSale(nullptr), 0);
  EXPECT_EQ(firstCount, 3);

  // The new property and sale are written under another database name, as a second workstation
  // would do it, so the list can learn of them only by reading again.
  test::configureSecondWorkstation("SALEDESK");
  db::Query::execSql("SALEDESK", "INSERT INTO property (code, st_no, street) VALUES (:c, :n, :s)",
                     {{"c", 204}, {"n", "77"}, {"s", "Rimu Crescent"}});
  db::Query::execSql("SALEDESK", "INSERT INTO sales (code, property, ref, saleprice) VALUES (:c, :p, :r, :s)",
                     {{"c", 14}, {"p", 204}, {"r", "A00014"}, {"s", 1}});

  int secondCount = -1;
  test::whenShown<TfSaleLookup>([&secondCount](TfSaleLookup *f) {
    secondCount = f->List().recordCount();
    locateAndPick(f, "Street", "RIMU");
  });
  // Sale 14 is on Rimu Crescent. Finding it shows that the added row can be chosen as well as
  // counted.
  EXPECT_EQ(ShowLookupSale(nullptr), 14);
  EXPECT_EQ(secondCount, 4);
}

TEST_F(SaleLookup, LocateTextIsSelectedOnShowSoTypingReplacesIt) {
  test::whenShown<TfSaleLookup>([](TfSaleLookup *f) {
    // The first show leaves "A00013" in the box and is cancelled; the text must still be there,
    // fully selected, at the second show.
    QTest::keyClicks(SaleTest::edit(f, "edLocate"), "A00013");
    SaleTest::button(f, "bbCancel")->click();
  });
  ShowLookupSale(nullptr);
  QString selected;
  test::whenShown<TfSaleLookup>([&selected](TfSaleLookup *f) {
    selected = SaleTest::edit(f, "edLocate")->selectedText();
    SaleTest::button(f, "bbCancel")->click();
  });
  ShowLookupSale(nullptr);
  EXPECT_EQ(selected, "A00013");
}

}  // namespace sale_lookup_test
}  // namespace
}  // namespace kivo
