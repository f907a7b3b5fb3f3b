// The Gallery's further selections by their entries' names: the open-home presets on a fixed day,
// the code and bedroom choosers through the contact screens' table, ticks from the state, the
// RealENZ radio pair, reset (street addresses shown again); and the temperature, reference
// pattern and days-back dialogs by their widgets' names.
#include "WhenShown.h"
#include "data/DataFixture.h"
#include "services/ServiceStandIns.h"

#include "listings/ExtraListSel.h"
#include "listings/ListingPrefixSelection.h"
#include "listings/ListingTemperatureSelect.h"
#include "listings/StatusSoldWithdrawn.h"

#include "data/documents/RptDS.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::whenShown;
using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::WithArg;

namespace SelListExtraTest {

// Drives the Gallery's extra selections menu through a host whose callbacks just count or record.
// A pick changes sel, and the ticks are then read back from the menu's actions. The contact
// screens are replaced by a mock, so a chooser's answer is scripted in the test before the pick
// that opens it. The day is fixed at 01/03/2006, and the date pop-up answers with whatever picked
// holds.
class ExtraSelections : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    Create_dmKivoGlobal();
    Create_ReportDS();
    // The call hands back the table that was in place, which TearDown needs to restore.
    previous = setContactScreens(&contacts);
    // The host points at the fixture's own record, so a test can change sel directly and see the
    // menu follow when it is next opened.
    host.selection = &sel;
    host.RefreshQueries = [this] { ++refreshes; };
    host.ShowListingCount = [this] { ++counts; };
    host.SelectRowsWhere = [this](const QString &what) { rowsWhere << what; };
    host.PicsOnlyUp = [this] { ++picsUp; };
    host.today = [] { return QDate(2006, 3, 1); };
    host.pickDate = [this] { return picked; };
  }
  // Undoes SetUp in reverse. The form goes first, while the host, the mock and the report data it
  // may use still exist, and the earlier table is put back before the mock member is destroyed.
  void TearDown() override {
    delete SelListExtra;
    setContactScreens(previous);
    Free_ReportDS();
    ShellTest::TearDown();
  }
  // Opens the menu and picks the entry, as a click would.
  void pick(const char *name) {
    // Opening the menu again before each pick also refreshes the ticks from the state.
    ShowSelListExtra(host);
    QAction *a = SelListExtra->findChild<QAction *>(name);
    // A failed ASSERT leaves this helper but not the calling test, which carries on with its next
    // line.
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
  }
  // Needs the form, so at least one pick or ShowSelListExtra must come first.
  bool ticked(const char *name) const { return SelListExtra->findChild<QAction *>(name)->isChecked(); }

  TGallerySelection sel;
  TSelListExtraHost host;
  // NiceMock keeps calls without an expectation quiet; a method that does have one still fails on
  // a call that doesn't match.
  NiceMock<test::ContactScreensStandIn> contacts;
  ContactScreens *previous = nullptr;
  int refreshes = 0, counts = 0, picsUp = 0;
  QStringList rowsWhere;
  // Empty stands for a cancelled date pop-up.
  std::optional<QDate> picked;
  kivo::test::ScriptedDialogs dialogs;
};

TEST_F(ExtraSelections, NothingTickedBeforeTheFormExists) {
  EXPECT_FALSE(AnyExtraListSelections());
  ResetAnyExtraListSelections();  // harmless without the form
  EXPECT_EQ(SelListExtra, nullptr);
}

TEST_F(ExtraSelections, OpenHomePresetsOnTheFirstOfMarch) {
  pick("miOHNext8");
  EXPECT_EQ(sel.ActivityFilter.Use, "Y");
  EXPECT_EQ(sel.ActivityFilter.TypeID, "O");
  EXPECT_EQ(sel.ActivityFilter.Completed, "N");
  EXPECT_EQ(sel.ActivityFilter.DateFrom, "01/03/2006");
  // Eight days after 01/03/2006, with the first day taken as the start.
  EXPECT_EQ(sel.ActivityFilter.DateTo, "09/03/2006");
  EXPECT_TRUE(ticked("miOHNext8"));
  EXPECT_TRUE(AnyExtraListSelections());

  // Choosing another preset replaces the first: the dates are emptied while the open-home type
  // stays.
  pick("miOHScheduled");
  EXPECT_TRUE(ticked("miOHScheduled"));
  EXPECT_FALSE(ticked("miOHNext8"));
  EXPECT_EQ(sel.ActivityFilter.DateFrom, "");
  EXPECT_EQ(sel.ActivityFilter.TypeID, "O");

  // Scheduled a second time clears the open-home filter again.
  pick("miOHScheduled");
  EXPECT_FALSE(ticked("miOHScheduled"));
  EXPECT_EQ(sel.ActivityFilter.Use, "");
  EXPECT_EQ(sel.ActivityFilter.TypeID, "");

  picked = QDate(2006, 3, 4);
  pick("miOHOnDate");
  EXPECT_TRUE(ticked("miOHOnDate"));
  // A single day is stored as a range whose two ends are equal.
  EXPECT_EQ(sel.ActivityFilter.DateFrom, "04/03/2006");
  EXPECT_EQ(sel.ActivityFilter.DateTo, "04/03/2006");
  // The pop-up would still answer 4 March, yet the second pick switches the filter off.
  pick("miOHOnDate");
  EXPECT_FALSE(ticked("miOHOnDate"));
  EXPECT_EQ(sel.ActivityFilter.DateFrom, "");

  // A cancelled date pop-up leaves the filter off.
  picked.reset();
  pick("miOHOnDate");
  EXPECT_FALSE(ticked("miOHOnDate"));
  EXPECT_EQ(sel.ActivityFilter.Use, "");
  // All six picks so far refresh, including the two that switch a preset off and the one whose
  // date was cancelled.
  EXPECT_EQ(refreshes, 6);
  EXPECT_FALSE(AnyExtraListSelections());
}

TEST_F(ExtraSelections, ActivityChooserUnticksThePresetsAndRefreshesAfterCancelToo) {
  pick("miOHNext8");
  // Returning false plays the user's cancel.
  EXPECT_CALL(contacts, ShowActivitySelect(_, QString("L"))).WillOnce(Return(false));
  pick("miActivity");
  EXPECT_FALSE(ticked("miOHNext8"));
  EXPECT_TRUE(ticked("miActivity"));  // the preset's filter is still set
  // One refresh for the preset and one for the cancelled chooser, unlike the category and bedroom
  // choosers, which refresh nothing on cancel.
  EXPECT_EQ(refreshes, 2);
}

TEST_F(ExtraSelections, StatusListOfAAndCIsNoChoiceButAddingPTicksIt) {
  // Each WillOnce serves one pick, in this order. WithArg<0> passes the caller's list by
  // reference, so the lambda can fill it before Return(true) reports OK.
  EXPECT_CALL(contacts, ShowSelectBuyerReq(_, QString("LSTAT"), _))
      .WillOnce(DoAll(WithArg<0>([](QStringList &codes) {
                        codes = {"C", "A"};
                      }),
                      Return(true)))
      .WillOnce(DoAll(WithArg<0>([](QStringList &codes) {
                        codes = {"A", "C", "P"};
                      }),
                      Return(true)));
  pick("miStatusList");
  EXPECT_EQ(sel.Statuses, (QStringList{"C", "A"}));
  // A and C together count as the normal state in either order, so the list is stored as given but
  // earns no tick. The refresh still happens, which is why two are counted at the end.
  EXPECT_FALSE(ticked("miStatusList"));
  pick("miStatusList");
  EXPECT_TRUE(ticked("miStatusList"));
  EXPECT_EQ(refreshes, 2);
}

TEST_F(ExtraSelections, CancelledChoosersChangeNothing) {
  EXPECT_CALL(contacts, ShowSelectBuyerReq(_, QString("CATEGORY"), _)).WillOnce(Return(false));
  EXPECT_CALL(contacts, ShowBedroomsSel(_, QString("L"))).WillOnce(Return(false));
  pick("miCategory");
  pick("miBedrooms");
  EXPECT_FALSE(ticked("miCategory"));
  EXPECT_FALSE(ticked("miBedrooms"));
  // Cancel must not cost a new query here.
  EXPECT_EQ(refreshes, 0);
}

TEST_F(ExtraSelections, BedroomsTickFollowsTheRangeWhenTheMenuOpens) {
  EXPECT_CALL(contacts, ShowBedroomsSel(_, QString("L")))
      .WillOnce(DoAll(WithArg<0>([](TNumRange &r) {
                        r = {1, 2, 3, 1};
                      }),
                      Return(true)));
  pick("miBedrooms");
  EXPECT_TRUE(ticked("miBedrooms"));
  // Changed behind the menu's back, so the tick can't follow until the menu is opened again. The
  // range set above reads as active, from 2 to 3, mode 1.
  sel.BedroomsRange.Active = 0;
  ShowSelListExtra(host);
  EXPECT_FALSE(ticked("miBedrooms"));
  // Neither entry is picked here; their ticks come purely from the record.
  sel.OnlyMySales = true;
  sel.ListingRefPatterns = {"LH*"};
  ShowSelListExtra(host);
  EXPECT_TRUE(ticked("miOwnSales"));
  EXPECT_TRUE(ticked("miListingRefs"));
}

TEST_F(ExtraSelections, WithoutPhotosAndOwnListingsToggle) {
  pick("miWithoutPhotos");
  // The filter is -1 for listings without photos and 0 when off.
  EXPECT_EQ(sel.PhotoFilter, -1);
  EXPECT_EQ(picsUp, 1);
  pick("miWithoutPhotos");
  EXPECT_EQ(sel.PhotoFilter, 0);
  pick("miOwnListings");
  EXPECT_TRUE(sel.OnlyMyListings);
  // One refresh for each of the three picks, switching off included.
  EXPECT_EQ(refreshes, 3);
}

TEST_F(ExtraSelections, RealEnzRadioPairCountsInsteadOfRefreshing) {
  pick("miMustHaveRealEnz");
  EXPECT_EQ(sel.RealENZFilter, 1);
  pick("miMustNotHaveRealEnz");
  // The two entries share one value, 1 for must have and -1 for must not, so picking one always
  // unticks the other.
  EXPECT_EQ(sel.RealENZFilter, -1);
  EXPECT_FALSE(ticked("miMustHaveRealEnz"));
  EXPECT_TRUE(ticked("miMustNotHaveRealEnz"));
  pick("miTradeMeSuburb");
  pick("miSelectRealEnz");
  EXPECT_EQ(rowsWhere, (QStringList{"TRADEME", "REALENZ"}));
  // Four picks make two counts and no refresh; the last two hand their key to SelectRowsWhere.
  EXPECT_EQ(counts, 2);
  EXPECT_EQ(refreshes, 0);
}

TEST_F(ExtraSelections, ResetUnticksAndShowsStreetAddressesAgain) {
  pick("miHideStreet");
  // The flag lives in the report data, not in sel, so a reset that cleared just the selection
  // would leave the streets hidden. Hiding them needs no refresh, as the next checks show.
  EXPECT_FALSE(ReportDS()->FullAddress);
  EXPECT_TRUE(ticked("miHideStreet"));
  EXPECT_EQ(refreshes, 0);
  pick("miOwnSales");
  EXPECT_TRUE(AnyExtraListSelections());
  ResetAnyExtraListSelections();
  EXPECT_FALSE(AnyExtraListSelections());
  EXPECT_TRUE(ReportDS()->FullAddress);
}

TEST_F(ExtraSelections, TemperatureCoolerThanWarm) {
  // The callback has to be queued before pick, which opens the dialog.
  whenShown<TfListingTemperature>([](TfListingTemperature *d) {
    EXPECT_TRUE(d->findChild<QRadioButton *>("rbThis")->isChecked());
    d->findChild<QRadioButton *>("rbCooler")->setChecked(true);
    QListWidget *grid = d->findChild<QListWidget *>("grdTemperature");
    grid->setCurrentItem(grid->findItems("Warm", Qt::MatchExactly).first());
    d->findChild<QPushButton *>("OKBtn")->click();
  });
  pick("miTemperature");
  // Beside the SQL condition the list keeps the choices behind it: Equality=2 for cooler and
  // Temperature=300 for Warm. The comparison is <=, so Warm itself is included.
  EXPECT_EQ(sel.ExtraSQL, (QStringList{"SQL=Temperature <= 300", "Equality=2", "Temperature=300"}));
  EXPECT_TRUE(ticked("miTemperature"));

  // Reopened on what was chosen; "All / Clear Selection" empties the list.
  bool cooler = false;
  QString row;
  whenShown<TfListingTemperature>([&](TfListingTemperature *d) {
    // Read before btnAll, which closes the dialog.
    cooler = d->findChild<QRadioButton *>("rbCooler")->isChecked();
    row = d->findChild<QListWidget *>("grdTemperature")->currentItem()->text();
    d->findChild<QPushButton *>("btnAll")->click();
  });
  pick("miTemperature");
  EXPECT_TRUE(cooler);
  EXPECT_EQ(row, "Warm");
  EXPECT_TRUE(sel.ExtraSQL.isEmpty());
  EXPECT_FALSE(ticked("miTemperature"));
  EXPECT_EQ(refreshes, 2);
}

TEST_F(ExtraSelections, ReferencePatternsUpperCasedAndNoEmptyOne) {
  // Three clicks on Add use up these answers in order. "lh*" is stored as LH*, the empty one is
  // dropped, and the second LH* adds nothing because it is already there, so one pattern remains.
  dialogs.expect("input", "e.g. LH*").answer(kivo::Ok, "lh*");
  dialogs.expect("input", "e.g. LH*").answer(kivo::Ok, "");
  dialogs.expect("input", "e.g. LH*").answer(kivo::Ok, "LH*");
  whenShown<TfListingPrefixSelector>([](TfListingPrefixSelector *d) {
    for (int i = 0; i < 3; ++i)
      d->findChild<QPushButton *>("btnAdd")->click();
    d->findChild<QPushButton *>("OKBtn")->click();
  });
  pick("miSalesRefs");
  EXPECT_EQ(sel.SalesRefPatterns, QStringList{"LH*"});
  EXPECT_TRUE(ticked("miSalesRefs"));
  dialogs.verify();
}

TEST(GalleryReferenceDialog, DeleteAndCancel) {
  QStringList patterns{"A*", "B*"};
  whenShown<TfListingPrefixSelector>([](TfListingPrefixSelector *d) {
    QListWidget *box = d->findChild<QListWidget *>("lbPrefix");
    box->item(0)->setSelected(true);
    d->findChild<QPushButton *>("btnDelete")->click();
    // The deletion shows in the dialog's own list at once, while the caller's list keeps both
    // patterns because Cancel follows.
    EXPECT_EQ(d->patterns(), QStringList{"B*"});
    d->findChild<QPushButton *>("CancelBtn")->click();
  });
  EXPECT_FALSE(ShowListingPrefixSelector(patterns));
  EXPECT_EQ(patterns, (QStringList{"A*", "B*"}));
  whenShown<TfListingPrefixSelector>(
      [](TfListingPrefixSelector *d) { d->findChild<QPushButton *>("btnAll")->click(); });
  // An empty list with true means the selection was cleared, which the caller can tell from a
  // cancel by the result.
  EXPECT_TRUE(ShowListingPrefixSelector(patterns));
  EXPECT_TRUE(patterns.isEmpty());
}

TEST(GalleryDaysBack, OkOnlyWithSoldOrWithdrawnAndClearLeavesNeither) {
  TRecentSoldWithdrawn recent;
  // Both start at the opposite of the expected value, so a callback that never ran would fail the
  // test.
  bool enabledWithNeither = true, enabledWithSold = false;
  whenShown<TfSoldWithdrawnDaysBack>([&](TfSoldWithdrawnDaysBack *d) {
    // Both boxes are set explicitly, so the test doesn't depend on what a fresh record ticks.
    d->findChild<QCheckBox *>("cbSold")->setChecked(false);
    d->findChild<QCheckBox *>("cbWithdrawn")->setChecked(false);
    enabledWithNeither = d->findChild<QPushButton *>("OKBtn")->isEnabled();
    d->findChild<QCheckBox *>("cbSold")->setChecked(true);
    enabledWithSold = d->findChild<QPushButton *>("OKBtn")->isEnabled();
    d->findChild<QSpinBox *>("seDaysBack")->setValue(30);
    d->findChild<QPushButton *>("OKBtn")->click();
  });
  ASSERT_TRUE(ShowSoldWithdrawnDaysBack(recent));
  EXPECT_FALSE(enabledWithNeither);
  EXPECT_TRUE(enabledWithSold);
  // Sold, not withdrawn, and 30 days; the third value is true here and stays true after Clear.
  EXPECT_EQ(recent, (TRecentSoldWithdrawn{true, false, true, 30}));

  // Loaded from the record; Clear closes with OK and neither box.
  int shownDays = 0;
  whenShown<TfSoldWithdrawnDaysBack>([&](TfSoldWithdrawnDaysBack *d) {
    shownDays = d->findChild<QSpinBox *>("seDaysBack")->value();
    d->findChild<QPushButton *>("btnClear")->click();
  });
  ASSERT_TRUE(ShowSoldWithdrawnDaysBack(recent));
  EXPECT_EQ(shownDays, 30);
  // Clear unticks both boxes but keeps the 30 days. It also closes with both boxes off, the state
  // in which the OK button is disabled.
  EXPECT_EQ(recent, (TRecentSoldWithdrawn{false, false, true, 30}));

  // Cancel leaves the record alone.
  whenShown<TfSoldWithdrawnDaysBack>(
      [](TfSoldWithdrawnDaysBack *d) { d->findChild<QPushButton *>("CancelBtn")->click(); });
  EXPECT_FALSE(ShowSoldWithdrawnDaysBack(recent));
  EXPECT_EQ(recent, (TRecentSoldWithdrawn{false, false, true, 30}));
}

}  // namespace SelListExtraTest
