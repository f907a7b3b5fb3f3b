// The Contact Database's rainbow as a model role, on a small model without a database: the
// colour per row, the toggles (at most one down, all may be up), refreshing, and a highlighted
// row painted in the selection colour while the others show their match.
#include "contacts/ContactRainbowModel.h"

#include <QImage>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kivo;

namespace SelRainbowColourTest {

// Feeds the rainbow model from plain members: two callbacks hand it the contact of a row and the
// current listing, and the background role answers with a colour for the comparison that is
// switched on. A test changes contacts or listing and then checks when the change shows, which is
// after refresh() or after the source row reports a change. The last tests drive the switches
// through tool buttons and paint a real table.
class Rainbow : public ::testing::Test {
protected:
  void SetUp() override {
    source.setRowCount(3);
    source.setColumnCount(2);
    // Setting the row and column counts creates no items, and item(2, 0) must exist for a test to
    // change its text. The source model owns them.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 2; ++c)
        source.setItem(r, c, new QStandardItem());
    model.setSourceModel(&source);
  }
  QColor background(int row, int column = 1) const {
    return model.data(model.index(row, column), Qt::BackgroundRole).value<QBrush>().color();
  }
  bool hasBackground(int row) const { return model.data(model.index(row, 0), Qt::BackgroundRole).isValid(); }

  QList<TMatchContact> contacts{{"FB", 95000, 3}, {"XX", 200000, 4}, {"", 0, 0}};
  TMatchListing listing{true, "FB,HS", 100000, 3};
  QStandardItemModel source;
  // Declared last, so it is destroyed before the source model and the data its callbacks read.
  TContactRainbowModel model{[this](int row) { return contacts.at(row); }, [this] { return listing; }};
};

TEST_F(Rainbow, EachRowHasItsMatchAsBackground) {
  EXPECT_FALSE(hasBackground(0));  // all toggles up
  // The second switch is Price: 95000 matches the listing's 100000, while 200000 and 0 do not.
  model.setSwitches({false, true, false});
  EXPECT_EQ(background(0), QColor(255, 168, 168));
  EXPECT_FALSE(hasBackground(1));
  EXPECT_FALSE(hasBackground(2));
  model.setSwitches({false, false, true});
  EXPECT_EQ(background(0), QColor(200, 200, 255));
  // A 4 against the listing's 3 gives the paler colour, the equal 3 in row 0 the stronger one.
  EXPECT_EQ(background(1), QColor(232, 232, 255));
  model.setSwitches({true, false, false});
  EXPECT_EQ(background(0, 0), QColor(232, 255, 232));
}

TEST_F(Rainbow, RefreshReadsTheListingAndChangedRowsAgain) {
  model.setSwitches({false, true, false});
  ASSERT_EQ(background(0), QColor(255, 168, 168));
  listing.Price = 200000;
  EXPECT_EQ(background(0), QColor(255, 168, 168));  // kept until told
  model.refresh();
  EXPECT_FALSE(hasBackground(0));
  EXPECT_EQ(background(1), QColor(255, 168, 168));

  contacts[2].Price = 190000;
  // Changing the item makes the source model report the row, so its new price of 190000 is read
  // without refresh().
  source.item(2, 0)->setText("changed");  // the list's row changed
  EXPECT_EQ(background(2), QColor(255, 168, 168));

  listing.Open = false;
  model.refresh();
  EXPECT_FALSE(hasBackground(1));
}

TEST_F(Rainbow, TogglesKeepAtMostOneDownAndRepaint) {
  QToolButton req, price, beds;
  BindRainbowToggles(&req, &price, &beds, &model);
  QSignalSpy repaints(&model, &QAbstractItemModel::dataChanged);
  price.click();
  EXPECT_TRUE(model.switches().Price);
  EXPECT_FALSE(repaints.isEmpty());
  // Argument 2 of dataChanged lists the roles; naming just the background tells views that the
  // texts have not changed.
  EXPECT_EQ(repaints.last().at(2).value<QList<int>>(), QList<int>({Qt::BackgroundRole}));
  beds.click();
  EXPECT_FALSE(price.isChecked());
  EXPECT_TRUE(beds.isChecked());
  EXPECT_FALSE(model.switches().Price);
  EXPECT_TRUE(model.switches().Beds);
  beds.click();  // all up
  EXPECT_FALSE(model.switches().any());
  EXPECT_FALSE(hasBackground(0));
}

TEST_F(Rainbow, HighlightedRowKeepsTheSelectionColour) {
  model.setSwitches({false, true, false});
  contacts[1].Price = 105000;  // both first rows match the price
  QTableView view;
  view.setModel(&model);
  view.resize(300, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.selectRow(0);
  const QImage image = view.viewport()->grab().toImage();
  const auto pixel = [&](int row) { return image.pixelColor(view.visualRect(model.index(row, 1)).center()); };
  // The highlight colour can differ between an active and an inactive window, and offscreen either
  // may be the case.
  const QPalette::ColorGroup group = view.isActiveWindow() ? QPalette::Active : QPalette::Inactive;
  EXPECT_EQ(pixel(0), view.palette().color(group, QPalette::Highlight));
  EXPECT_EQ(pixel(1), QColor(255, 168, 168));
  EXPECT_EQ(pixel(2), view.palette().color(QPalette::Base));
}

}  // namespace SelRainbowColourTest
