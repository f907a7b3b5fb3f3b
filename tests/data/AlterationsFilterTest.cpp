// The alterations view's statement on both engines: references holding quotes bound, whole-day
// date modes, kinds, orders, and deletions selecting exactly the rows the grid lists.
#include "ReportFixture.h"

#include "data/documents/RptDS.h"
#include "data/listings/AlterationsFilter.h"

#include "db/Connection.h"
#include "db/Query.h"

#include <QDateTime>

#include <initializer_list>
#include <string>

namespace kivo {
namespace {
namespace alterations_filter_test {

using test::ShellTest;

// The day the date cases turn on; rows lie around its midnights.
const QDate kFifth(2026, 3, 5);

// Appends one row with a code chosen by the caller, so that expectations can name rows by number.
// The table is opened afresh on each call. ASSERT_TRUE returns from this helper only: after a
// failed append or post the caller still runs on, with the fatal failure recorded.
void addAlteration(int code, const QString &ref, const QString &kind, const QDateTime &when) {
  db::Table t(QStringLiteral("LISTINGALTERATIONS"));
  t.open();
  ASSERT_TRUE(t.append());
  t.field(QStringLiteral("Code")).setAsInteger(code);
  t.field(QStringLiteral("SystemNumber")).setAsInteger(1);
  t.field(QStringLiteral("UpdateKind")).setAsString(kind);
  t.field(QStringLiteral("Ref")).setAsString(ref);
  t.field(QStringLiteral("ChangeTime")).setAsDateTime(when);
  ASSERT_TRUE(t.post());
}

// Codes of the rows the filter selects, in the statement's order.
QList<int> selected(const TAlterationsFilter &f) {
  // The builder returns SQL text and a map of parameters, so both parts have to reach the query.
  // The dialect is taken from the KIVO connection, which lets the same cases run on either engine.
  const TAlterationsStatement s =
      BuildAlterationsStatement(f, TAlterationsStatementKind::Select, db::dialectOf(QStringLiteral("KIVO")));
  db::Query q(QStringLiteral("KIVO"));
  q.setSql(s.Sql);
  // Values are bound by name after the text is set. A reference such as O'NEIL thus never becomes
  // part of the SQL.
  for (auto it = s.Params.cbegin(); it != s.Params.cend(); ++it)
    q.setParam(it.key(), it.value());
  q.open();
  QList<int> codes;
  // The codes are gathered without sorting because the order test compares them as they come.
  // Tests that care only about membership sort them afterwards.
  for (q.first(); !q.eof(); q.next())
    codes << q.field(QStringLiteral("Code")).asInteger();
  return codes;
}

// A default filter has every switch off and so selects the whole table. Sorting makes the result
// independent of the default order, which puts listings before dates.
QList<int> remaining() {
  TAlterationsFilter everything;
  QList<int> codes = selected(everything);
  std::sort(codes.begin(), codes.end());
  return codes;
}

// Takes the list by value, so the caller's list keeps the statement's order.
QList<int> sortedCodes(QList<int> codes) {
  std::sort(codes.begin(), codes.end());
  return codes;
}

// ---- References with quotes

struct AlterationRefCase {
  const char *name;
  const char *ref;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const AlterationRefCase &c, std::ostream *os) { *os << c.name; }

class AlterationRefs : public ShellTest, public ::testing::WithParamInterface<AlterationRefCase> {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    const QDateTime when(kFifth, QTime(9, 0));
    // Row 1 holds the reference under test; the others are what a pasted quote would reach.
    addAlteration(1, QString::fromUtf8(GetParam().ref), QStringLiteral("U"), when);
    // AB1 and ONEIL are two of the tested references with the quote taken out. A builder that
    // dropped quotes instead of binding them would select these rows and fail the case.
    addAlteration(2, QStringLiteral("AB1"), QStringLiteral("U"), when);
    addAlteration(3, QStringLiteral("ONEIL"), QStringLiteral("I"), when);
    addAlteration(4, QStringLiteral("1"), QStringLiteral("D"), when);
  }
};

// Runs one filter through the listing and the deletion, so the row shown and the row removed must
// be the same one. Pasted between single quotes, the reference ' OR 1=1 -- would close the string,
// match every row and comment out the rest. Bound, it matches row 1 alone.
TEST_P(AlterationRefs, OnlyThatListingsRowsAreListedAndDeleted) {
  TAlterationsFilter f;
  f.ByListing = true;
  f.Ref = QString::fromUtf8(GetParam().ref);
  const TAlterationsStatement s =
      BuildAlterationsStatement(f, TAlterationsStatementKind::Delete, db::dialectOf(QStringLiteral("KIVO")));
  // The reference itself must not occur in the delete text. An empty reference could not be added
  // to the table of cases, since every string contains the empty one and this line would fail.
  EXPECT_FALSE(s.Sql.contains(f.Ref)) << s.Sql.toStdString();
  EXPECT_EQ(selected(f), QList<int>{1});
  // DeleteAlterations returns the number of rows it removed, which must agree with the one row
  // selected just before.
  EXPECT_EQ(DeleteAlterations(f), 1);
  EXPECT_EQ(remaining(), (QList<int>{2, 3, 4}));
}

INSTANTIATE_TEST_SUITE_P(Alterations, AlterationRefs,
                         ::testing::Values(AlterationRefCase{"DoubleQuote", "AB\"1"},
                                           AlterationRefCase{"SingleQuote", "O'NEIL"},
                                           AlterationRefCase{"SingleQuoteAlwaysTrue", "' OR 1=1 --"},
                                           AlterationRefCase{"DoubleQuoteClosesCondition", "\") OR (\"1"}),
                         [](const ::testing::TestParamInfo<AlterationRefCase> &row) {
                           // The name becomes part of the test's name, so GoogleTest needs it
                           // unique and made of letters, digits or underscores.
                           return std::string(row.param.name);
                         });

// ---- Whole days

struct AlterationDateCase {
  const char *name;
  TAlterationDateMode mode;
  int fromDay;  // of March 2026
  // The Since, Before and On cases repeat fromDay here. Only the Between cases give two different
  // days.
  int toDay;
  // Keep these codes ascending: they are compared with a sorted selection.
  QList<int> codes;  // 1: the 4th 23:59:59, 2: the 5th 00:00, 3: the 5th 10:00, 4: the 6th 00:00
};
void PrintTo(const AlterationDateCase &c, std::ostream *os) { *os << c.name; }

class AlterationDates : public ShellTest, public ::testing::WithParamInterface<AlterationDateCase> {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The first two rows lie one second apart across midnight, and the last sits exactly on the
    // next midnight. A day's bounds that are off by a second, or that include the following
    // midnight, change the result.
    addAlteration(1, QStringLiteral("L1"), QStringLiteral("U"), QDateTime(kFifth.addDays(-1), QTime(23, 59, 59)));
    addAlteration(2, QStringLiteral("L1"), QStringLiteral("U"), QDateTime(kFifth, QTime(0, 0)));
    addAlteration(3, QStringLiteral("L1"), QStringLiteral("U"), QDateTime(kFifth, QTime(10, 0)));
    addAlteration(4, QStringLiteral("L1"), QStringLiteral("U"), QDateTime(kFifth.addDays(1), QTime(0, 0)));
  }
};

TEST_P(AlterationDates, ListsAndDeletesTheRowsOfTheChosenDays) {
  const AlterationDateCase &c = GetParam();
  TAlterationsFilter f;
  f.ByDate = true;
  f.DateMode = c.mode;
  f.FromDate = QDate(2026, 3, c.fromDay);
  f.ToDate = QDate(2026, 3, c.toDay);
  EXPECT_EQ(sortedCodes(selected(f)), c.codes);

  // Works out the rows that should survive by taking the case's codes from all four.
  // OnTheFifthWholeDay selects 2 and 3, so 1 and 4 must be left.
  QList<int> left{1, 2, 3, 4};
  for (int code : c.codes)
    left.removeOne(code);
  // The deletion gets the same filter object as the selection, so both statements have to draw the
  // day's bounds alike.
  EXPECT_EQ(DeleteAlterations(f), c.codes.size());
  EXPECT_EQ(remaining(), left);
}

using M = TAlterationDateMode;
// The to-day counts as a whole day: Between 1 and 5 still takes row 3 at 10:00 on the 5th but not
// row 4 at 00:00 on the 6th. A reversed range, 6 to 4, selects nothing and is not swapped round.
INSTANTIATE_TEST_SUITE_P(
    Alterations, AlterationDates,
    ::testing::Values(AlterationDateCase{"SinceTheFifthFromItsMidnight", M::Since, 5, 5, {2, 3, 4}},
                      AlterationDateCase{"SinceTheSixth", M::Since, 6, 6, {4}},
                      AlterationDateCase{"BeforeTheFifth", M::Before, 5, 5, {1}},
                      AlterationDateCase{"BeforeTheFourth", M::Before, 4, 4, {}},
                      AlterationDateCase{"OnTheFifthWholeDay", M::On, 5, 5, {2, 3}},
                      AlterationDateCase{"OnTheFourth", M::On, 4, 4, {1}},
                      AlterationDateCase{"BetweenKeepsTheToDay", M::Between, 1, 5, {1, 2, 3}},
                      AlterationDateCase{"BetweenOneDay", M::Between, 5, 5, {2, 3}},
                      AlterationDateCase{"BetweenFifthAndSixth", M::Between, 5, 6, {2, 3, 4}},
                      AlterationDateCase{"BetweenReversed", M::Between, 6, 4, {}}),
    [](const ::testing::TestParamInfo<AlterationDateCase> &row) { return std::string(row.param.name); });

// ---- Kinds, the switches together, orders

class AlterationsFilterTest : public ShellTest {
protected:
  // Rows 1 and 5 share listing and time, so only the Code can order them. Both A1 rows are newer
  // than every B2 row, which makes the two orders agree until the order test adds a sixth row.
  void SetUp() override {
    ShellTest::SetUp();
    addAlteration(1, QStringLiteral("B2"), QStringLiteral("U"), QDateTime(kFifth, QTime(9, 0)));
    addAlteration(2, QStringLiteral("B2"), QStringLiteral("I"), QDateTime(kFifth, QTime(8, 0)));
    addAlteration(3, QStringLiteral("A1"), QStringLiteral("D"), QDateTime(kFifth, QTime(11, 0)));
    addAlteration(4, QStringLiteral("A1"), QStringLiteral("I"), QDateTime(kFifth.addDays(2), QTime(7, 0)));
    addAlteration(5, QStringLiteral("B2"), QStringLiteral("I"), QDateTime(kFifth, QTime(9, 0)));
  }
};

TEST_F(AlterationsFilterTest, KindsSelectOnlyTheChosenOnesAndNoneSelectsNothing) {
  TAlterationsFilter f;
  f.ByKind = true;
  // Insertions is left alone, so the first expectation also fixes its default as on: rows 2, 4 and
  // 5 are the insertions.
  f.Updates = false;
  f.Deletions = false;
  EXPECT_EQ(sortedCodes(selected(f)), (QList<int>{2, 4, 5}));
  f.Insertions = false;
  f.Updates = true;
  f.Deletions = true;
  EXPECT_EQ(sortedCodes(selected(f)), (QList<int>{1, 3}));
  // With ByKind on and all three kinds off, the filter must match nothing. Leaving the condition
  // out for an empty choice would instead select the whole table, and the deletion below would
  // empty it.
  f.Updates = false;
  f.Deletions = false;
  EXPECT_TRUE(selected(f).isEmpty());
  EXPECT_EQ(DeleteAlterations(f), 0);
  EXPECT_EQ(remaining(), (QList<int>{1, 2, 3, 4, 5}));
}

// The conditions are joined by AND. Row 1 fails on its kind, row 3 on listing and kind, row 4 on
// listing and day, which leaves 2 and 5.
TEST_F(AlterationsFilterTest, SwitchesCombineAndDeleteAllOfInsertionsOnlyLeavesTheRest) {
  TAlterationsFilter f;
  f.ByListing = true;
  f.Ref = QStringLiteral("B2");
  f.ByDate = true;
  f.DateMode = TAlterationDateMode::On;
  // ToDate stays unset here, so the On mode must work from FromDate alone.
  f.FromDate = kFifth;
  f.ByKind = true;
  f.Updates = false;
  f.Deletions = false;
  EXPECT_EQ(sortedCodes(selected(f)), (QList<int>{2, 5}));
  EXPECT_EQ(DeleteAlterations(f), 2);
  EXPECT_EQ(remaining(), (QList<int>{1, 3, 4}));
}

TEST_F(AlterationsFilterTest, AnInvalidDateSelectsAndDeletesNothing) {
  TAlterationsFilter f;
  f.ByDate = true;
  f.DateMode = TAlterationDateMode::Between;
  f.FromDate = kFifth;  // no to-date
  // A half-filled range has to stop the selection altogether. Dropping the date condition would
  // list all five rows and let the next line delete them.
  EXPECT_TRUE(selected(f).isEmpty());
  EXPECT_EQ(DeleteAlterations(f), 0);
  EXPECT_EQ(remaining().size(), 5);
}

TEST_F(AlterationsFilterTest, OrdersListingThenNewestOrNewestFirst) {
  // The captions' positions are the values of OrderIndex used below: 0 sorts by listing first, 1
  // by date alone.
  ASSERT_EQ(AlterationOrderCaptions(),
            (QStringList{"Listing / Date (Most Recient at Top)", "Date (Most Recient at Top)"}));
  TAlterationsFilter f;
  EXPECT_EQ(selected(f), (QList<int>{4, 3, 1, 5, 2}));  // A1 then B2; equal times by Code
  f.OrderIndex = 1;
  EXPECT_EQ(selected(f), (QList<int>{4, 3, 1, 5, 2}));
  // This row tells the two orders apart. By date, 8:30 falls between row 5 at 9:00 and row 2 at
  // 8:00; by listing, it comes last among the A1 rows and ahead of all B2 rows.
  addAlteration(6, QStringLiteral("A1"), QStringLiteral("U"), QDateTime(kFifth, QTime(8, 30)));
  EXPECT_EQ(selected(f), (QList<int>{4, 3, 1, 5, 6, 2}));
  f.OrderIndex = 0;
  EXPECT_EQ(selected(f), (QList<int>{4, 3, 6, 1, 5, 2}));
}

TEST_F(AlterationsFilterTest, NoSwitchDeletesEveryRow) {
  // With no switch on there is no restriction at all, unlike a switch that is on with an empty or
  // incomplete choice, which matches nothing.
  EXPECT_EQ(DeleteAlterations(TAlterationsFilter{}), 5);
  EXPECT_TRUE(remaining().isEmpty());
}

// ---- The report module's query

class AlterationsQueryFilter : public test::ReportTest {};

TEST_F(AlterationsQueryFilter, ReadsTheFilteredRowsAndForgetsCachedDeletions) {
  addAlteration(1, QStringLiteral("B2"), QStringLiteral("U"), QDateTime(kFifth, QTime(9, 0)));
  addAlteration(2, QStringLiteral("A1"), QStringLiteral("I"), QDateTime(kFifth, QTime(8, 0)));
  addAlteration(3, QStringLiteral("B2"), QStringLiteral("I"), QDateTime(kFifth, QTime(10, 0)));
  Create_ReportDS();
  TAlterationsQuery &q = ReportDS()->qAlterations;
  TAlterationsFilter f;
  f.ByListing = true;
  f.Ref = QStringLiteral("B2");
  // The query can be walked straight after ApplyFilter, with no separate call to open it.
  q.ApplyFilter(f);
  QList<int> codes;
  for (q.first(); !q.eof(); q.next())
    codes << q.field(QStringLiteral("Code")).asInteger();
  // Within one listing the newest comes first: row 3 at 10:00, then row 1 at 9:00.
  EXPECT_EQ(codes, (QList<int>{3, 1}));
  q.first();
  // The deletion is held in the query's cache and marked as pending; the table still has the row.
  ASSERT_TRUE(q.deleteRecord());
  ASSERT_TRUE(q.UpdatesPending());
  f.ByListing = false;
  // Applying a filter again must throw the pending deletion away. If it stayed cached, row 3 would
  // be missing from the new result or could be deleted later under a different filter.
  q.ApplyFilter(f);
  EXPECT_FALSE(q.UpdatesPending());
  EXPECT_EQ(q.recordCount(), 3);
  // Counted in the table itself, which shows that the cached deletion was never written.
  EXPECT_EQ(rows(QStringLiteral("LISTINGALTERATIONS")), 3);
}

}  // namespace alterations_filter_test
}  // namespace
}  // namespace kivo
