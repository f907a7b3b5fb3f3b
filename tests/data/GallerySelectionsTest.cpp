// The Gallery selection dialogs' rules without a display: the menu ticks, the open-home presets,
// temperature, reference patterns, and the date dialog loaded and written on a fixed day.
#include "data/listings/GallerySelections.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace GallerySelectionsTest {

// Checks plain functions that turn dialog choices into filter values and back, with no database
// and with the day passed in where a result depends on it. Single tests build a default selection,
// criteria or view, change a few fields and compare the outcome, often going on with the same
// object, so the order of steps inside a test matters. The date tests cover both directions:
// stored dates to dialog entries, and entries or boxes to stored dates. Two tables of cases feed
// parameterised tests, which take their printed names from the name field of each row.
template <class P>
std::string caseName(const ::testing::TestParamInfo<P> &row) {
  return row.param.name;
}

// Passed to the functions in place of the clock, so the expected strings stay fixed. Counting back
// from 1 March crosses the 28 days of February, and being the first of a month it is also the day
// on which month-based periods start. Changing it invalidates the literal dates in the tests
// below.
const QDate kToday(2006, 3, 1);

// ---- Menu ticks

TEST(GallerySelectionTicks, StatusListOfExactlyAAndCIsNoChoice) {
  // A default selection leaves the entry unticked, just as the pair A and C does.
  TGallerySelection sel;
  EXPECT_FALSE(extraEntryTicked(ExtraEntry::StatusList, sel, true));
  // Given in reverse order on purpose: the pair is recognised whatever its order, so comparing
  // with a fixed list "A", "C" would not do.
  sel.Statuses = {"C", "A"};
  EXPECT_FALSE(extraEntryTicked(ExtraEntry::StatusList, sel, true));
  sel.Statuses = {"A", "C", "P"};
  EXPECT_TRUE(extraEntryTicked(ExtraEntry::StatusList, sel, true));
  // One of the pair alone is a real choice. The rule is therefore "exactly these two", not
  // "nothing outside these two".
  sel.Statuses = {"A"};
  EXPECT_TRUE(extraEntryTicked(ExtraEntry::StatusList, sel, true));
}

TEST(GallerySelectionTicks, AnyOfTheThreeAreaRangesTicksAreas) {
  TGallerySelection sel;
  EXPECT_FALSE(extraEntryTicked(ExtraEntry::Areas, sel, true));
  // The flag alone is set and the bounds keep their defaults, so the tick follows Active and not
  // the numbers.
  sel.FloorAreaRange.Active = 1;
  EXPECT_TRUE(extraEntryTicked(ExtraEntry::Areas, sel, true));
}

// The loop first shows these entries unticked on a default selection, so that each tick seen later
// comes from the field set for it. The entry is printed as a number when a check fails.
TEST(GallerySelectionTicks, StateDrivenEntries) {
  TGallerySelection sel;
  for (ExtraEntry e : {ExtraEntry::DateRanges, ExtraEntry::Category, ExtraEntry::Bedrooms, ExtraEntry::WithoutPhotos,
                       ExtraEntry::HomeStyle, ExtraEntry::ListingType, ExtraEntry::Activity, ExtraEntry::OwnListings,
                       ExtraEntry::ListingRefs, ExtraEntry::HideStreet, ExtraEntry::Temperature, ExtraEntry::OwnSales,
                       ExtraEntry::SalesRefs})
    EXPECT_FALSE(extraEntryTicked(e, sel, true)) << int(e);
  // One end of one date range is enough to tick DateRanges; the other dates are still at their
  // defaults.
  sel.SelectionDates[gdExpiryTo] = "01/01/2007";
  sel.PhotoFilter = -1;
  sel.ActivityFilter.Use = "Y";
  // Temperature is ticked by this entry even though the list has no "SQL=" line.
  sel.ExtraSQL = {"Equality=1"};
  sel.SalesRefPatterns = {"S*"};
  for (ExtraEntry e : {ExtraEntry::DateRanges, ExtraEntry::WithoutPhotos, ExtraEntry::Activity, ExtraEntry::Temperature,
                       ExtraEntry::SalesRefs})
    EXPECT_TRUE(extraEntryTicked(e, sel, true)) << int(e);
  // HideStreet follows the last argument and not the selection: true left it unticked in the first
  // loop, false ticks it here.
  EXPECT_TRUE(extraEntryTicked(ExtraEntry::HideStreet, sel, false));
  // Photos wanted (1) is not "without photos".
  sel.PhotoFilter = 1;
  EXPECT_FALSE(extraEntryTicked(ExtraEntry::WithoutPhotos, sel, true));
  // The reset state of the activity filter ("N") is off.
  sel.ActivityFilter.Use = "N";
  EXPECT_FALSE(extraEntryTicked(ExtraEntry::Activity, sel, true));
}

// ---- Open homes

TEST(GalleryOpenHomes, ScheduledTwiceClearsTheFilterAgain) {
  // The second argument says whether the preset is on already, and the result says whether it is
  // on afterwards. Switching on replaces the description and start date left from an earlier
  // filter, which would otherwise narrow the open homes further. Switching off empties what the
  // preset had set, while Listing survives both calls.
  TActivityCriteria c;
  c.Listing = "12";
  c.Description = "old";
  c.DateFrom = "01/01/2006";
  EXPECT_TRUE(applyOpenHomesScheduled(c, false));
  EXPECT_EQ(c.Use, "Y");
  EXPECT_EQ(c.TypeID, "O");
  EXPECT_EQ(c.Completed, "N");
  EXPECT_EQ(c.DateFrom, "");
  EXPECT_EQ(c.Description, "");
  EXPECT_FALSE(applyOpenHomesScheduled(c, true));
  // Off is written here as an empty Use, not as "N"; the tick rule above treats both as off.
  EXPECT_EQ(c.Use, "");
  EXPECT_EQ(c.TypeID, "");
  EXPECT_EQ(c.Completed, "");
  EXPECT_EQ(c.Listing, "12");
}

TEST(GalleryOpenHomes, NextEightDaysCountsFromToday) {
  TActivityCriteria c;
  // Today is the first day and today plus 8 the last: 1 March + 8 days = 9 March.
  EXPECT_TRUE(applyOpenHomesNextDays(c, false, kToday));
  EXPECT_EQ(c.DateFrom, "01/03/2006");
  EXPECT_EQ(c.DateTo, "09/03/2006");
  EXPECT_EQ(c.TypeID, "O");
  // Switching off clears both dates as well, so no date limit stays behind with the filter off.
  EXPECT_FALSE(applyOpenHomesNextDays(c, true, kToday));
  EXPECT_EQ(c.DateFrom, "");
  EXPECT_EQ(c.DateTo, "");
  EXPECT_EQ(c.Use, "");
}

TEST(GalleryOpenHomes, OnDateTakesTheDayAndACancelledPopupClears) {
  TActivityCriteria c;
  // A single day is stored as a range whose two ends are equal.
  EXPECT_TRUE(applyOpenHomesOnDate(c, false, QDate(2006, 4, 2)));
  EXPECT_EQ(c.DateFrom, "02/04/2006");
  EXPECT_EQ(c.DateTo, "02/04/2006");
  EXPECT_EQ(c.Completed, "N");
  // No date stands for the cancelled popup. It clears the filter set just above even though the
  // flag is false, so cancelling does not bring back the earlier day.
  EXPECT_FALSE(applyOpenHomesOnDate(c, false, std::nullopt));
  EXPECT_EQ(c.Use, "");
  EXPECT_EQ(c.DateFrom, "");
}

TEST(GalleryRealEnz, RadioPairEndsOnTheLastChoice) {
  // The first argument is the present filter, the second the choice made, 2 or -2. From 0, choice
  // 2 gives 1; from 1, choice -2 goes straight to -1; the same choice again returns to 0.
  int filter = realEnzFilterAfter(0, 2);
  EXPECT_EQ(filter, 1);
  filter = realEnzFilterAfter(filter, -2);
  EXPECT_EQ(filter, -1);
  EXPECT_EQ(realEnzFilterAfter(filter, -2), 0);
}

// ---- Temperature

TEST(GalleryTemperature, EmptyListStartsOnThisTemperatureOfCodeOne) {
  const TTemperatureChoice c = temperatureFromExtraSQL({});
  EXPECT_EQ(c.equality, 1);
  EXPECT_EQ(c.code, 1);
  // Text that is no number falls back to the same defaults as a missing entry, each value on its
  // own.
  const TTemperatureChoice bad = temperatureFromExtraSQL({"Equality=x", "Temperature=hot"});
  EXPECT_EQ(bad.equality, 1);
  EXPECT_EQ(bad.code, 1);
  // Values are found by name, not by position. The SQL entry comes first and its text also holds
  // "Temperature", yet the code is still read from the entry whose name is Temperature.
  const TTemperatureChoice read = temperatureFromExtraSQL({"SQL=Temperature >= 400", "Equality=0", "Temperature=400"});
  EXPECT_EQ(read.equality, 0);
  EXPECT_EQ(read.code, 400);
}

TEST(GalleryTemperature, OkWritesSqlEqualityAndTemperature) {
  // Arguments are equality, then code. Equality picks the operator: 0 gives >=, 1 gives =, 2 gives
  // <=. So (2, 3) becomes "Temperature <= 3".
  const QStringList list = extraSQLForTemperature(2, 3);
  EXPECT_EQ(list, (QStringList{"SQL=Temperature <= 3", "Equality=2", "Temperature=3"}));
  // The name is matched in any case, and the value is everything after the first equals sign;
  // cutting at the last one would lose the "Temperature <" part.
  EXPECT_EQ(extraValue(list, "sql"), "Temperature <= 3");
  // Taking the first entry relies on SQL being written ahead of Equality and Temperature.
  EXPECT_EQ(extraSQLForTemperature(0, 500).first(), "SQL=Temperature >= 500");
  EXPECT_EQ(extraSQLForTemperature(1, 100).first(), "SQL=Temperature = 100");
}

// ---- Reference patterns

TEST(GalleryReferencePatterns, UpperCasedOnceAndNeverEmpty) {
  // The result tells whether the list grew. Upper-casing comes before the duplicate check, so
  // "lh*" is stored as "LH*" and the second call finds it there. Blanks alone count as empty.
  QStringList patterns;
  EXPECT_TRUE(addReferencePattern(patterns, "lh*"));
  EXPECT_FALSE(addReferencePattern(patterns, "LH*"));
  EXPECT_FALSE(addReferencePattern(patterns, ""));
  EXPECT_FALSE(addReferencePattern(patterns, "   "));
  EXPECT_EQ(patterns, QStringList{"LH*"});
}

// ---- Date dialog, loaded on 01/03/2006

struct LoadCase {
  // Becomes part of the test name, so it must be unique within the table and hold only letters,
  // digits or underscores, as GoogleTest requires.
  const char *name;
  // Six texts in the order listed from, listed to, sold from, sold to, expiry from, expiry to. The
  // expected fields below go listed, expiry, sales instead, so take care when adding a row.
  TGalleryDates dates;
  ListedChoice listed;
  QString lDateFrom;
  QString lDateTo;
  ExpiryChoice expiry;
  QString eDateTo;
  SalesChoice sales;
  QString sDateFrom;
  QString sDateTo;
};

class DateLoad : public ::testing::TestWithParam<LoadCase> {};

// The view passed in holds values unlike the expected results of an empty selection, so a row can
// tell what loading replaces from what it leaves alone.
TEST_P(DateLoad, ChoosesTheEntryThatGivesTheDates) {
  const LoadCase &c = GetParam();
  TDateRangesView shown;
  // Survives only where the sold-from date fits no entry, as 17/06/2005 does; with no sold dates
  // the entry becomes AllSales.
  shown.sales = SalesChoice::Years3;  // what the form showed before
  // Stays in the box unless the listed dates load as Between, which is why most rows expect
  // 05/05/2005.
  shown.lDateFrom = "05/05/2005";
  const TDateRangesView v = loadDateRanges(c.dates, kToday, shown);
  EXPECT_EQ(v.listed, c.listed);
  EXPECT_EQ(v.lDateFrom, c.lDateFrom);
  EXPECT_EQ(v.lDateTo, c.lDateTo);
  EXPECT_EQ(v.expiry, c.expiry);
  EXPECT_EQ(v.eDateTo, c.eDateTo);
  EXPECT_EQ(v.sales, c.sales);
  EXPECT_EQ(v.sDateFrom, c.sDateFrom);
  EXPECT_EQ(v.sDateTo, c.sDateTo);
}

// Entries are recognised by counting from 01/03/2006. 30 days back is 30/01/2006, so 29/01/2006
// matches nothing and loads as Between. For expiry, today as the start with 15/03/2006 as the end
// is the next 14 days; 15/02/2006 with today as the end is the last 14. Six months of sales begin
// on 01/09/2005, two years on 01/03/2004, the latter recognised although sold-to is empty. Empty
// ends show as 01/01/0001 and 31/12/2999 in the sales boxes.
INSTANTIATE_TEST_SUITE_P(OnTheFirstOfMarch, DateLoad,
                         ::testing::Values(LoadCase{"Nothing",
                                                    {},
                                                    ListedChoice::All,
                                                    "05/05/2005",
                                                    "31/12/2999",
                                                    ExpiryChoice::All,
                                                    "31/12/2999",
                                                    SalesChoice::AllSales,
                                                    "01/01/0001",
                                                    "31/12/2999"},
                                           LoadCase{"ThirtyDaysBack",
                                                    {"30/01/2006", "31/12/2999", "", "", "", ""},
                                                    ListedChoice::Last30Days,
                                                    "05/05/2005",
                                                    "31/12/2999",
                                                    ExpiryChoice::All,
                                                    "31/12/2999",
                                                    SalesChoice::AllSales,
                                                    "01/01/0001",
                                                    "31/12/2999"},
                                           LoadCase{"SevenDaysBack",
                                                    {"22/02/2006", "", "", "", "", ""},
                                                    ListedChoice::Last7Days,
                                                    "05/05/2005",
                                                    "31/12/2999",
                                                    ExpiryChoice::All,
                                                    "31/12/2999",
                                                    SalesChoice::AllSales,
                                                    "01/01/0001",
                                                    "31/12/2999"},
                                           LoadCase{"AYearBack",
                                                    {"01/03/2005", "", "", "", "", ""},
                                                    ListedChoice::LastYear,
                                                    "05/05/2005",
                                                    "31/12/2999",
                                                    ExpiryChoice::All,
                                                    "31/12/2999",
                                                    SalesChoice::AllSales,
                                                    "01/01/0001",
                                                    "31/12/2999"},
                                           LoadCase{"OtherListedDateIsBetween",
                                                    {"29/01/2006", "15/02/2006", "", "", "", ""},
                                                    ListedChoice::Between,
                                                    "29/01/2006",
                                                    "15/02/2006",
                                                    ExpiryChoice::All,
                                                    "31/12/2999",
                                                    SalesChoice::AllSales,
                                                    "01/01/0001",
                                                    "31/12/2999"},
                                           LoadCase{"ExpiringInTheNextFortnight",
                                                    {"", "", "", "", "01/03/2006", "15/03/2006"},
                                                    ListedChoice::All,
                                                    "05/05/2005",
                                                    "31/12/2999",
                                                    ExpiryChoice::Next14Days,
                                                    "31/12/2999",
                                                    SalesChoice::AllSales,
                                                    "01/01/0001",
                                                    "31/12/2999"},
                                           LoadCase{"ExpiredInTheLastFortnight",
                                                    {"", "", "", "", "15/02/2006", "01/03/2006"},
                                                    ListedChoice::All,
                                                    "05/05/2005",
                                                    "31/12/2999",
                                                    ExpiryChoice::Last14Days,
                                                    "31/12/2999",
                                                    SalesChoice::AllSales,
                                                    "01/01/0001",
                                                    "31/12/2999"},
                                           LoadCase{"ExpiringBetween",
                                                    {"", "", "", "", "10/02/2006", "20/02/2006"},
                                                    ListedChoice::All,
                                                    "05/05/2005",
                                                    "31/12/2999",
                                                    ExpiryChoice::Between,
                                                    "20/02/2006",
                                                    SalesChoice::AllSales,
                                                    "01/01/0001",
                                                    "31/12/2999"},
                                           LoadCase{"SixMonthsOfSales",
                                                    {"", "", "01/09/2005", "01/03/2006", "", ""},
                                                    ListedChoice::All,
                                                    "05/05/2005",
                                                    "31/12/2999",
                                                    ExpiryChoice::All,
                                                    "31/12/2999",
                                                    SalesChoice::Months6,
                                                    "01/09/2005",
                                                    "01/03/2006"},
                                           LoadCase{"TwoYearsOfSales",
                                                    {"", "", "01/03/2004", "", "", ""},
                                                    ListedChoice::All,
                                                    "05/05/2005",
                                                    "31/12/2999",
                                                    ExpiryChoice::All,
                                                    "31/12/2999",
                                                    SalesChoice::Years2,
                                                    "01/03/2004",
                                                    "31/12/2999"},
                                           LoadCase{"OtherSoldFromKeepsTheEntry",
                                                    {"", "", "17/06/2005", "", "", ""},
                                                    ListedChoice::All,
                                                    "05/05/2005",
                                                    "31/12/2999",
                                                    ExpiryChoice::All,
                                                    "31/12/2999",
                                                    SalesChoice::Years3,
                                                    "17/06/2005",
                                                    "31/12/2999"}),
                         caseName<LoadCase>);

struct SalesBoxCase {
  const char *name;
  SalesChoice choice;
  // Moves only the end of the period: true ends it on the last day of the previous month, false on
  // today.
  bool endOfLastMonth;
  // Each row has its own day, because the month arithmetic shows best in mid-month and in January.
  QDate today;
  QString from;
  QString to;
};

class SalesBoxes : public ::testing::TestWithParam<SalesBoxCase> {};

TEST_P(SalesBoxes, FilledFromTheEntry) {
  const SalesBoxCase &c = GetParam();
  // The pair comes back as from, then to; both are texts, so swapping the names would still
  // compile.
  const auto [from, to] = salesBoxesFor(c.choice, c.endOfLastMonth, c.today);
  EXPECT_EQ(from, c.from);
  EXPECT_EQ(to, c.to);
}

// The start is the first of the current month less the period, whatever the flag. On 15/05/2006
// six months give 01/05/2006 less 6 months = 01/11/2005, ending 30/04/2006 or 15/05/2006. On
// 31/01/2006 eighteen months give 01/01/2006 less 18 = 01/07/2004, ending 31/12/2005. AllSales has
// fixed ends and ignores both the flag and the day.
INSTANTIATE_TEST_SUITE_P(Entries, SalesBoxes,
                         ::testing::Values(SalesBoxCase{"SixMonthsToEndOfLastMonth", SalesChoice::Months6, true,
                                                        QDate(2006, 5, 15), "01/11/2005", "30/04/2006"},
                                           SalesBoxCase{"SixMonthsToToday", SalesChoice::Months6, false,
                                                        QDate(2006, 5, 15), "01/11/2005", "15/05/2006"},
                                           SalesBoxCase{"EighteenMonthsOverTheNewYear", SalesChoice::Months18, true,
                                                        QDate(2006, 1, 31), "01/07/2004", "31/12/2005"},
                                           SalesBoxCase{"ThreeYears", SalesChoice::Years3, false, QDate(2006, 3, 1),
                                                        "01/03/2003", "01/03/2006"},
                                           SalesBoxCase{"AllSales", SalesChoice::AllSales, true, QDate(2006, 3, 1),
                                                        "01/01/0001", "01/01/2100"}),
                         caseName<SalesBoxCase>);

TEST(GalleryDateWrite, AllSalesOkLeavesSoldFromEmptyAndSoldToTheFarEnd) {
  TDateRangesView v;
  // Fills the two boxes as choosing the entry would. The order inside tie must match the pair,
  // from before to.
  std::tie(v.sDateFrom, v.sDateTo) = salesBoxesFor(SalesChoice::AllSales, false, kToday);
  const TGalleryDates d = writeDateRanges(v, kToday);
  // The box text 01/01/0001 means no lower limit and is stored as empty, whereas the upper end
  // 01/01/2100 is stored as it stands.
  EXPECT_EQ(d[gdSoldFrom], "");
  EXPECT_EQ(d[gdSoldTo], "01/01/2100");
}

// Only dates are stored, not the entry chosen, so reopening has to work it out again from
// 01/03/2005. Both calls therefore need the same day.
TEST(GalleryDateWrite, LastYearReopensAsLastYear) {
  TDateRangesView v;
  v.listed = ListedChoice::LastYear;
  const TGalleryDates d = writeDateRanges(v, kToday);
  EXPECT_EQ(d[gdListedFrom], "01/03/2005");
  EXPECT_EQ(d[gdListedTo], "31/12/2999");
  EXPECT_EQ(loadDateRanges(d, kToday).listed, ListedChoice::LastYear);
}

TEST(GalleryDateWrite, ExpiringBetweenWithAnEmptySecondBoxRunsToTheFarEnd) {
  TDateRangesView v;
  v.expiry = ExpiryChoice::Between;
  v.eDateFrom = "01/04/2006";
  // An empty upper box is stored as 31/12/2999, an explicit open end.
  v.eDateTo = "";
  const TGalleryDates d = writeDateRanges(v, kToday);
  EXPECT_EQ(d[gdExpiryFrom], "01/04/2006");
  EXPECT_EQ(d[gdExpiryTo], "31/12/2999");
  // The boxes still hold the earlier values, but a preset takes its dates from today: 01/03/2006 +
  // 14 days = 15/03/2006.
  v.expiry = ExpiryChoice::Next14Days;
  const TGalleryDates next = writeDateRanges(v, kToday);
  EXPECT_EQ(next[gdExpiryFrom], "01/03/2006");
  EXPECT_EQ(next[gdExpiryTo], "15/03/2006");
}

// The result is the name of the offending box, or empty when there is none. Each bad box is put
// right before the next is spoiled, so every answer has a single cause.
TEST(GalleryDateWrite, BadBoxesAreFoundTheExpiryOnesToo) {
  TDateRangesView v;
  EXPECT_EQ(firstBadDateBox(v), "");
  v.listed = ListedChoice::Between;
  // An empty lower listed box is allowed and means no lower limit, while an empty upper one is
  // refused two steps further on.
  v.lDateFrom = "";
  EXPECT_EQ(firstBadDateBox(v), "");
  v.lDateTo = "";
  EXPECT_EQ(firstBadDateBox(v), "LDateTo");
  v.lDateTo = "31/12/2999";
  v.expiry = ExpiryChoice::Between;
  // Has the right shape but is no calendar day, so checking the pattern alone would let it
  // through.
  v.eDateFrom = "32/01/2006";
  EXPECT_EQ(firstBadDateBox(v), "EDateFrom");
  v.eDateFrom = "";
  // The sales box is checked although no sales entry was chosen in this test; unlike the listed
  // and expiry boxes it needs no Between.
  v.sDateTo = "soon";
  EXPECT_EQ(firstBadDateBox(v), "SDateTo");
  // A bad box of a group not chosen is left alone.
  v.sDateTo = "";
  v.listed = ListedChoice::All;
  v.lDateFrom = "nonsense";
  EXPECT_EQ(firstBadDateBox(v), "");
}

TEST(GalleryDateWrite, ClearChoosesAllAndTheDefaultSalesPeriod) {
  TDateRangesView v;
  // Every choice is moved off its cleared value first, so the checks below show that clearing
  // really resets it.
  v.listed = ListedChoice::Last7Days;
  v.expiry = ExpiryChoice::Next14Days;
  v.sales = SalesChoice::Months6;
  v.toEndOfLastMonth = true;
  // The last argument is the default sales period in months: 01/05/2006 less 12 months =
  // 01/05/2005, running to today.
  const TDateRangesView cleared = clearedDateRanges(v, QDate(2006, 5, 15), 12);
  EXPECT_EQ(cleared.listed, ListedChoice::All);
  EXPECT_EQ(cleared.expiry, ExpiryChoice::All);
  // No sales entry is selected, yet the boxes hold the default period, and it is the boxes that
  // are written as sold dates below.
  EXPECT_EQ(cleared.sales, SalesChoice::None);
  EXPECT_FALSE(cleared.toEndOfLastMonth);
  EXPECT_EQ(cleared.sDateFrom, "01/05/2005");
  EXPECT_EQ(cleared.sDateTo, "15/05/2006");
  // All is stored as empty text for listed and expiry, so only the sold pair still limits the
  // rows.
  const TGalleryDates d = writeDateRanges(cleared, QDate(2006, 5, 15));
  EXPECT_EQ(d, (TGalleryDates{"", "", "01/05/2005", "15/05/2006", "", ""}));
}

// ---- Suburbs, streets, prices

TEST(GalleryPlaces, ChosenListsCompareAsQuotedText) {
  EXPECT_EQ(quotedCommaText({"Remuera", "Epsom"}), "\"Remuera\",\"Epsom\"");
  // Order counts in this text: the same places chosen in another order compare as different.
  EXPECT_NE(quotedCommaText({"Remuera", "Epsom"}), quotedCommaText({"Epsom", "Remuera"}));
  EXPECT_EQ(nonEmptyEntries({"", "a", "", "b"}), (QStringList{"a", "b"}));
  // An area's entry can be turned back into its name, while a plain street gives no value; this is
  // how the two are told apart.
  EXPECT_EQ(areaOfEntry(areaEntry("North")), std::optional<QString>("North"));
  EXPECT_EQ(areaOfEntry("Queen St"), std::nullopt);
}

TEST(GalleryPlaces, StreetQueryBindsEverySuburb) {
  // Both names hold quote characters. They must travel as bound values beside the SQL, because
  // inside the text they could end a literal and change the condition.
  const TStreetsQuery q = streetsQuery({"O'Neill's", "x\" or 1=1"}, false, true);
  EXPECT_FALSE(q.sql.contains("O'Neill")) << q.sql.toStdString();
  EXPECT_FALSE(q.sql.contains("1=1")) << q.sql.toStdString();
  EXPECT_TRUE(q.where.values().contains(QVariant(QStringLiteral("O'Neill's"))));
  // With no places chosen and listings not asked for, there is no condition or join, and the
  // district flag makes no difference.
  EXPECT_EQ(streetsQuery({}, true, false).sql, "select distinct property.street from property");
}

TEST(GalleryPrices, ListRangeModeAndActiveSaleRangeModeOne) {
  TNumRange list, sale;
  // The full span 0 to 999999999 means no limit, so the sale range stays inactive, while a lower
  // bound of 350000 makes the list range active. The flag sets the list range's Mode, 3 for true
  // and 1 for false; the sale range has Mode 1 here even with the flag true.
  applyGalleryPrices(list, 350000, 999999999, true, sale, 0, 999999999);
  EXPECT_EQ(list.Active, 1);
  EXPECT_EQ(list.Mode, 3);
  EXPECT_EQ(list.From, 350000);
  EXPECT_EQ(sale.Active, 0);
  EXPECT_EQ(sale.Mode, 1);
  // The same objects are used again to show that a full span switches an active range off and puts
  // its Mode back to 1.
  applyGalleryPrices(list, 0, 999999999, false, sale, 1, 2);
  EXPECT_EQ(list.Active, 0);
  EXPECT_EQ(list.Mode, 1);
  EXPECT_EQ(sale.Active, 1);
}

}  // namespace GallerySelectionsTest
