// The activity criteria chooser by its widgets' names, today being Friday 15 March 2024: the date
// presets, the listing, type and completed boxes, the description, clear and cancel.
#include "data/DataFixture.h"

#include "ScriptedDialogs.h"
#include "WhenShown.h"

#include "contacts/ActSel.h"
#include "contacts/ActivityTextInsertion.h"
#include "data/contacts/AddActivityDS.h"
#include "ui/UsefulUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace kivo;
using kivo::test::whenShown;

namespace SelActivityTest {

// Fixed, because the expected dates below are written out as literals worked out from this day.
const QDate kToday(2024, 3, 15);

class Activity : public kivo::test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The form takes its idea of today from this function and not from the system clock.
    CheckAndCreateForm(ActivitySelect, [] { return kToday; });
  }
  void TearDown() override {
    delete ActivitySelect;
    Free_dmAddActivity();
    ShellTest::TearDown();
  }

  // Returns what the chooser returned: true when it was accepted, false when cancelled. The
  // criteria are passed by reference and hold the outcome afterwards.
  static bool run(TActivityCriteria &c, const QString &kind, int listing,
                  const std::function<void(TActivitySelect *)> &act) {
    whenShown<TActivitySelect>([act](TActivitySelect *d) {
      act(d);
      // A callback that leaves the dialog open gets it rejected, so the show call returns false
      // and the test fails instead of waiting.
      if (d->isVisible())
        d->reject();
    });
    return ShowActivitySelect(c, 0, kind, listing);
  }
  template <class W>
  static W *child(QWidget *d, const char *name) {
    W *w = d->findChild<W *>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static void click(QWidget *d, const char *name) { child<QAbstractButton>(d, name)->click(); }
  kivo::test::ScriptedDialogs dialogs;
};

TEST_F(Activity, NewFormPicksTheLastWeek) {
  EXPECT_EQ(child<QDateEdit>(ActivitySelect, "dtpTo")->date(), kToday);
  // Seven days back, before any button is clicked. The "rbLastWeek" button goes one day further,
  // to 7 March, as the preset cases show.
  EXPECT_EQ(child<QDateEdit>(ActivitySelect, "dtpFrom")->date(), QDate(2024, 3, 8));
}

// The pickers and the criteria differ by a day at the end that falls on today. Last week shows 7
// to 15 March but stores 07/03 to 16/03; the next three days show 15 to 18 March but store 14/03
// to 18/03. The other end is stored as shown.
struct Preset {
  const char *name;
  const char *button;
  QDate pickFrom, pickTo;
  const char *dateFrom;
  const char *dateTo;
};
// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const Preset &c, std::ostream *os) { *os << c.name; }

class ActivityPreset : public Activity, public ::testing::WithParamInterface<Preset> {};

TEST_P(ActivityPreset, SetsThePickersAndTheDates) {
  TActivityCriteria c;
  QDate from, to;
  bool panel = true;
  ASSERT_TRUE(run(c, "B", 0, [&](TActivitySelect *d) {
    click(d, GetParam().button);
    // The pickers are read between the preset and OK, while the dialog is still open.
    from = child<QDateEdit>(d, "dtpFrom")->date();
    to = child<QDateEdit>(d, "dtpTo")->date();
    panel = child<QWidget>(d, "pnlDates")->isVisible();
    click(d, "OKBtn");
  }));
  EXPECT_EQ(from, GetParam().pickFrom);
  EXPECT_EQ(to, GetParam().pickTo);
  EXPECT_FALSE(panel);
  EXPECT_EQ(c.DateFrom, QString(GetParam().dateFrom));
  EXPECT_EQ(c.DateTo, QString(GetParam().dateTo));
  // Looks at the first character of the expected date: an empty string starts with the terminator
  // and expects no "Y", while "07/03/2024" expects one.
  EXPECT_EQ(c.Use, QString(*GetParam().dateFrom ? "Y" : ""));
}

// Makes each case appear by name instead of by index. GoogleTest needs these names to be unique
// and made of letters, digits and underscores.
template <class P>
std::string activityCaseName(const ::testing::TestParamInfo<P> &row) {
  return row.param.name;
}

// The year preset goes back 365 days. As 29 February 2024 lies in between, that ends on 16 March
// 2023 and not on the 15th.
INSTANTIATE_TEST_SUITE_P(
    Presets, ActivityPreset,
    ::testing::Values(Preset{"LastWeek", "rbLastWeek", QDate(2024, 3, 7), kToday, "07/03/2024", "16/03/2024"},
                      Preset{"Next3Days", "rbNext3Days", kToday, QDate(2024, 3, 18), "14/03/2024", "18/03/2024"},
                      Preset{"LastYearOverLeapDay", "rbLastYear", QDate(2023, 3, 16), kToday, "16/03/2023",
                             "16/03/2024"},
                      Preset{"NextMonth", "rbNextMonth", kToday, QDate(2024, 4, 15), "14/03/2024", "15/04/2024"},
                      Preset{"AnyTimeSetsNoDates", "rbAnyTime", kToday, kToday, "", ""}),
    activityCaseName<Preset>);

TEST_F(Activity, EverythingOnItsFirstEntryIsNoCriterion) {
  TActivityCriteria c;
  // Leftovers from an earlier choice, set so that the test shows OK clearing them and not merely
  // leaving empty fields empty.
  c.Use = "N";
  c.DateTo = "01/01/2024";
  bool ticked = true;
  ASSERT_TRUE(run(c, "B", 0, [&](TActivitySelect *d) {
    ticked = child<QCheckBox>(d, "cbThisListing")->isChecked();
    click(d, "OKBtn");
  }));
  EXPECT_FALSE(ticked);
  EXPECT_EQ(c.Use, "");
  EXPECT_EQ(c.Listing, "");
  EXPECT_EQ(c.TypeID, "");
  EXPECT_EQ(c.Completed, "");
  EXPECT_EQ(c.DateFrom, "");
  EXPECT_EQ(c.DateTo, "");
}

TEST_F(Activity, DateRangeTypeCompletedAndDescription) {
  TActivityCriteria c;
  QString typed;
  ASSERT_TRUE(run(c, "B", 0, [&](TActivitySelect *d) {
    click(d, "rbDateRange");
    EXPECT_TRUE(child<QWidget>(d, "pnlDates")->isVisible());
    // A range picked by hand is stored exactly as chosen, without the extra day that the presets
    // add on today's side.
    child<QDateEdit>(d, "dtpFrom")->setDate(QDate(2024, 1, 2));
    child<QDateEdit>(d, "dtpTo")->setDate(QDate(2024, 2, 29));
    child<QComboBox>(d, "cbActivityType")->setCurrentText("Open Homes");
    // The second entry, which is stored as "N".
    child<QComboBox>(d, "cbCompleted")->setCurrentIndex(1);
    QTest::keyClicks(child<QLineEdit>(d, "edDescription"), "open home");
    typed = child<QLineEdit>(d, "edDescription")->text();
    click(d, "OKBtn");
  }));
  EXPECT_EQ(typed, "OPEN HOME");
  EXPECT_EQ(c.DateFrom, "02/01/2024");
  EXPECT_EQ(c.DateTo, "29/02/2024");
  EXPECT_EQ(c.TypeID, "O");
  EXPECT_EQ(c.Completed, "N");
  EXPECT_EQ(c.Description, "OPEN HOME");
  EXPECT_EQ(c.Use, "Y");
}

TEST_F(Activity, ForThisListingTakesTheContactDatabasesListing) {
  addRow("PROPERTY", {{"Code", 3}, {"St_No", "12"}, {"Street", "Main Road"}});
  addRow("LISTINGS", {{"Code", 5}, {"Ref", "R5"}, {"Property", 0}});
  addRow("LISTINGS", {{"Code", 7}, {"Ref", "R7"}, {"Property", 3}});
  TActivityCriteria c;
  // The criteria arrive with listing 5 while the call passes 7. The passed listing wins, both in
  // the labels and in the stored result.
  c.Listing = "5";
  QString ref, address, heading;
  bool ticked = false;
  ASSERT_TRUE(run(c, "B", 7, [&](TActivitySelect *d) {
    ticked = child<QCheckBox>(d, "cbThisListing")->isChecked();
    ref = child<QLabel>(d, "lblListingRef")->text();
    address = child<QLabel>(d, "lblListingAddress")->text();
    heading = child<QLabel>(d, "lblHeading")->text();
    click(d, "OKBtn");
  }));
  EXPECT_TRUE(ticked);
  EXPECT_EQ(ref, "R7");
  EXPECT_EQ(address, "12 Main Road");
  EXPECT_EQ(heading, "Select Contacts with activity matching");
  EXPECT_EQ(c.Listing, "7");
  EXPECT_EQ(c.Use, "Y");
}

TEST_F(Activity, ForListingsTheListingIsHiddenAndUnticked) {
  TActivityCriteria c;
  // Set beforehand to show that a listing left from earlier is dropped when the box is hidden and
  // unticked.
  c.Listing = "7";
  QString heading;
  bool shown = true;
  ASSERT_TRUE(run(c, "L", 0, [&](TActivitySelect *d) {
    // Joined with "or", so one of the two controls still showing is enough to fail the check.
    shown = child<QCheckBox>(d, "cbThisListing")->isVisible() || child<QWidget>(d, "btnLookupListing")->isVisible();
    heading = child<QLabel>(d, "lblHeading")->text();
    click(d, "OKBtn");
  }));
  EXPECT_FALSE(shown);
  EXPECT_EQ(heading, "Select Listing with activity matching");
  EXPECT_EQ(c.Listing, "");
}

TEST_F(Activity, ClearResetsEverythingAndCancelChangesNothing) {
  TActivityCriteria c;
  ASSERT_TRUE(run(c, "B", 0, [&](TActivitySelect *d) {
    click(d, "rbLastMonth");
    child<QComboBox>(d, "cbActivityType")->setCurrentIndex(3);
    child<QLineEdit>(d, "edDescription")->setText("X");
    // No OK follows, yet run() must return true: Clear itself closes the dialog as accepted, with
    // empty criteria.
    click(d, "btnClear");
  }));
  EXPECT_EQ(c.Use, "");
  EXPECT_EQ(c.TypeID, "");
  EXPECT_EQ(c.DateFrom, "");
  EXPECT_EQ(c.Description, "");

  // Values that a cancel has to leave alone. DateFrom stays empty as well, although a preset was
  // clicked before the cancel.
  c.TypeID = "T";
  c.Use = "Y";
  EXPECT_FALSE(run(c, "B", 0, [&](TActivitySelect *d) {
    click(d, "rbNextYear");
    click(d, "CancelBtn");
  }));
  EXPECT_EQ(c.TypeID, "T");
  EXPECT_EQ(c.DateFrom, "");
  EXPECT_EQ(c.Use, "Y");
}

TEST_F(Activity, StandardTextGoesInTrimmedInCapitals) {
  addRow("ACTIVITYTEXT", {{"Code", 1}, {"Text", "  vendor happy "}});
  TActivityCriteria c;
  ASSERT_TRUE(run(c, "B", 0, [&](TActivitySelect *d) {
    // Registered before the click, because the text picker opens on top of the chooser while that
    // click is still being handled. Its OK takes the one row there is, and "  vendor happy "
    // arrives as "VENDOR HAPPY".
    whenShown<TfActivityTextInsertion>([](TfActivityTextInsertion *pick) { click(pick, "bbOK"); });
    click(d, "btnInsertStdText");
    EXPECT_EQ(child<QLineEdit>(d, "edDescription")->text(), "VENDOR HAPPY");
    click(d, "OKBtn");
  }));
  EXPECT_EQ(c.Description, "VENDOR HAPPY");
  EXPECT_EQ(c.Use, "Y");
}

}  // namespace SelActivityTest
