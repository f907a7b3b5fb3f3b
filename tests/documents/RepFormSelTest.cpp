// The report chooser's rules: tabs for a caller's letters, the suitability condition of the
// catalogue query, month grids of the listing calendar and the calendar table built on a database.
#include "TempSettings.h"
#include "TestDatabase.h"

#include "common/BlankTables.h"
#include "db/Table.h"
#include "documents/RepFormSel.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace RepFormSelTest_ {

// The grid as text, one line a row, "." for a blank cell.
QStringList gridRows(const QList<CalendarCell> &cells) {
  // The cells count rows from 1 and this list from 0, so five empty strings stand ready for rows 1
  // to 5. A row that gets no cells stays an empty string and so differs from a row of seven blank
  // cells.
  QStringList rows(5);
  for (const CalendarCell &c : cells) {
    QString &row = rows[c.row - 1];
    // A day of 0 marks a blank cell. Cells are joined in the order they arrive and their column
    // isn't read, so the comparison also fails when cells come out of order within a row.
    row += (row.isEmpty() ? QString() : QStringLiteral(" ")) + (c.day ? QString::number(c.day) : QStringLiteral("."));
  }
  return rows;
}

}  // namespace RepFormSelTest_

using namespace RepFormSelTest_;

struct TabsCase {
  const char *name;
  const char *letters;
  QStringList captions;
};

// GoogleTest finds this by the argument's type and uses it to show a failing case by name instead
// of as raw bytes.
void PrintTo(const TabsCase &c, std::ostream *os) { *os << c.name; }

class ReportTabs : public testing::TestWithParam<TabsCase> {};

// The whole list is compared, so a missing, extra or misplaced tab fails. The letters choose the
// tabs but not their order: "19kEJ3" and its reverse "3JEk91" must give the same six captions.
TEST_P(ReportTabs, FollowTheCatalogueOrderWhateverTheLetters) {
  EXPECT_EQ(ReportTabCaptions(QString::fromLatin1(GetParam().letters)), GetParam().captions);
}

// Case counts: "K" gives Zerur Flyers, while the "k" in "19kEJ3" doesn't. An unknown letter such
// as "q" adds no tab. The last argument builds the test names, which must be unique within the
// suite.
INSTANTIATE_TEST_SUITE_P(
    Callers, ReportTabs,
    testing::Values(TabsCase{"ListingEnquiry",
                             "19kEJ3",
                             {"Single Listing", "Zerur Cards", "Promo", "Dual Agent", "A3 Flyers", "Listing Activity"}},
                    TabsCase{"LettersReversed",
                             "3JEk91",
                             {"Single Listing", "Zerur Cards", "Promo", "Dual Agent", "A3 Flyers", "Listing Activity"}},
                    TabsCase{"CaseMatters", "K", {"Zerur Flyers"}},
                    TabsCase{
                        "ListingList",
                        "LF2CGRKI",
                        {"Lists", "Flyers", "Zerur Flyers", "Window Env", "CMA's", "Rolling Pics", "Graphs", "Promos"}},
                    TabsCase{"OfficeMenu", "MP", {"Performance Tracking", "Managers"}}, TabsCase{"Nothing", "", {}},
                    TabsCase{"UnknownLetter", "q", {}}),
    [](const testing::TestParamInfo<TabsCase> &row) { return std::string(row.param.name); });

struct SuitabilityCase {
  const char *name;
  bool residential, rural, commercial;
  const char *tail;  // what follows the base text
};

void PrintTo(const SuitabilityCase &c, std::ostream *os) { *os << c.name; }

class ReportSuitability : public testing::TestWithParam<SuitabilityCase> {};

// With no flag set, or all three, the query keeps its base text. A mix adds the set kinds joined
// by OR inside one pair of brackets: AND binds tighter than OR, so without them "display = TRUE
// AND Residential = TRUE OR Commercial = TRUE" would also bring in commercial reports that aren't
// displayed.
TEST_P(ReportSuitability, NarrowsTheCatalogueOnlyForSomeKinds) {
  const SuitabilityCase &c = GetParam();
  EXPECT_EQ(BuildReportSQL(QStringLiteral("rpts"), c.residential, c.rural, c.commercial),
            QStringLiteral("select rpts.*, False custom from rpts where display = TRUE") + QLatin1String(c.tail));
}

INSTANTIATE_TEST_SUITE_P(Flags, ReportSuitability,
                         testing::Values(SuitabilityCase{"None", false, false, false, ""},
                                         SuitabilityCase{"All", true, true, true, ""},
                                         SuitabilityCase{"RuralOnly", false, true, false, " AND (Rural = TRUE)"},
                                         SuitabilityCase{"ResidentialAndCommercial", true, false, true,
                                                         " AND (Residential = TRUE OR Commercial = TRUE)"}),
                         [](const testing::TestParamInfo<SuitabilityCase> &row) {
                           return std::string(row.param.name);
                         });

struct GridCase {
  const char *name;
  int year, month;
  QStringList rows;
};

void PrintTo(const GridCase &c, std::ostream *os) { *os << c.name; }

class CalendarGrid : public testing::TestWithParam<GridCase> {};

// Weeks run from Sunday to Saturday and the grid has 35 cells, so days past the 35th cell wrap
// round to row 1. August 2026 has 6 blanks before the 1st, which puts the 30th at 6 + 30 = 36, the
// first cell of row 1 again, and the 31st beside it.
TEST_P(CalendarGrid, LaysTheMonthOutInFiveWeeks) {
  EXPECT_EQ(gridRows(CalendarMonthCells(GetParam().year, GetParam().month)), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Months, CalendarGrid,
                         testing::Values(
                             // August 2026: 31 days from a Saturday: the 30th and 31st go before the 1st.
                             GridCase{"ThirtyOneDaysFromSaturday",
                                      2026,
                                      8,
                                      {"30 31 . . . . 1", "2 3 4 5 6 7 8", "9 10 11 12 13 14 15",
                                       "16 17 18 19 20 21 22", "23 24 25 26 27 28 29"}},
                             // February 2026 starts on a Sunday and has 28 days: row 5 stays blank.
                             GridCase{"FebruaryFromSundayLeavesRowFiveBlank",
                                      2026,
                                      2,
                                      {"1 2 3 4 5 6 7", "8 9 10 11 12 13 14", "15 16 17 18 19 20 21",
                                       "22 23 24 25 26 27 28", ". . . . . . ."}},
                             // May 2026: 31 days from a Friday: only the 31st (a Sunday) goes before the 1st.
                             GridCase{"ThirtyOneDaysFromFriday",
                                      2026,
                                      5,
                                      {"31 . . . . 1 2", "3 4 5 6 7 8 9", "10 11 12 13 14 15 16",
                                       "17 18 19 20 21 22 23", "24 25 26 27 28 29 30"}},
                             // November 2025: 30 days from a Saturday: the 30th (a Sunday) goes before the 1st.
                             GridCase{"ThirtyDaysFromSaturday",
                                      2025,
                                      11,
                                      {"30 . . . . . 1", "2 3 4 5 6 7 8", "9 10 11 12 13 14 15", "16 17 18 19 20 21 22",
                                       "23 24 25 26 27 28 29"}},
                             // June 2026: 30 days from a Monday: fits, the end of row 5 is blank.
                             GridCase{"ThirtyDaysFromMonday",
                                      2026,
                                      6,
                                      {". 1 2 3 4 5 6", "7 8 9 10 11 12 13", "14 15 16 17 18 19 20",
                                       "21 22 23 24 25 26 27", "28 29 30 . . . ."}}),
                         [](const testing::TestParamInfo<GridCase> &row) { return std::string(row.param.name); });

TEST(CalendarDescription, JoinsTheDaysTextsAndReplacesABlankOne) {
  EXPECT_EQ(JoinCalendarDescription(QString(), QStringLiteral("Open home")), QStringLiteral("Open home"));
  // Text made only of spaces counts as blank and is replaced, so no separator is left standing
  // before the first real text.
  EXPECT_EQ(JoinCalendarDescription(QStringLiteral("   "), QStringLiteral("Open home")), QStringLiteral("Open home"));
  EXPECT_EQ(JoinCalendarDescription(QStringLiteral("Open home"), QStringLiteral("Auction")),
            QStringLiteral("Open home; Auction"));
  // The joined text is cut to 200 characters: 195 + 2 for the separator + 7 for "Auction" would be
  // 204.
  EXPECT_EQ(JoinCalendarDescription(QString(195, QLatin1Char('a')), QStringLiteral("Auction")).size(), 200);
}

class ListingCalendar : public testing::Test {
protected:
  // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tables aren't touched
  // without valid temporary settings.
  void SetUp() override {
    ASSERT_TRUE(settings.isValid());
    test::freshDataTables();
  }

  // The cell's description and day, "" / 0 when no such cell.
  static QString cellText(db::Table &t, int listing, int year, int month, int col, int row) {
    return t.locate({"Listing", "TheYear", "TheMonth", "TheCol", "TheRow"}, {double(listing), year, month, col, row})
               ? t.field("TheDay").asString() + QStringLiteral(":") + t.field("Description").asString()
               : QStringLiteral("<none>");
  }

  test::TempSettings settings;
};

TEST_F(ListingCalendar, RebuildsFromScratchWithOneGridPerListingAndMonth) {
  // This first build leaves rows for listing 7 that the second build has to clear away.
  BuildListingCalendar({{7, QDate(2026, 8, 1), QStringLiteral("Stale")}});
  // Two texts on one date have to share a cell, while a second month and a second listing have to
  // bring grids of their own.
  BuildListingCalendar({{12, QDate(2026, 8, 31), QStringLiteral("Open home")},
                        {12, QDate(2026, 8, 31), QStringLiteral("Auction")},
                        {12, QDate(2026, 9, 3), QStringLiteral("Photos")},
                        {40, QDate(2026, 8, 1), QStringLiteral("Signboard")}});
  db::Table t(QStringLiteral("CALENDAR"));
  t.open();
  EXPECT_EQ(t.recordCount(), 3 * 35);  // listing 12 in August and September, listing 40 in August
  EXPECT_FALSE(t.locate("Listing", 7.0));
  // With 6 blanks before 1 August 2026, the 31st is cell 37 and wraps to row 1, column 2. The cell
  // after it is blank.
  EXPECT_EQ(cellText(t, 12, 2026, 8, 2, 1), QStringLiteral("31:Open home; Auction"));
  EXPECT_EQ(cellText(t, 12, 2026, 8, 3, 1), QStringLiteral(":"));
  // 1 September 2026 is a Tuesday, so the 3rd falls in column 5.
  EXPECT_EQ(cellText(t, 12, 2026, 9, 5, 1), QStringLiteral("3:Photos"));
  EXPECT_EQ(cellText(t, 40, 2026, 8, 7, 1), QStringLiteral("1:Signboard"));
  // The month name is read from the row found here, so the test has to stop if there is none.
  ASSERT_TRUE(t.locate({"Listing", "TheMonth", "TheDay"}, {12.0, 9, 3}));
  EXPECT_EQ(t.field("MonthName").asString(), QStringLiteral("September"));
}
