// A query opened on its first window: the count and the first rows at once, the rest read when
// anything needs it, with the same rows in the same order as a query that reads everything.
#include "DbFixture.h"

#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Query.h"
#include "db/SeparateConnection.h"
#include "db/Transaction.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace kivo::db::testing {
namespace queryfirstwindowtest {

constexpr int kPeople = 30;
constexpr int kWindow = 5;

class QueryFirstWindowTest : public DbTest {
public:
  using DbTest::codes;  // for the case table below

protected:
  void SetUp() override {
    DbTest::SetUp();
    Transaction tx;
    for (int code = 1; code <= kPeople; ++code)
      addPerson(code, QStringLiteral("N%1").arg(code, 2, 10, QLatin1Char('0')),
                code % 2 ? QStringLiteral("A") : QStringLiteral("B"));
    tx.commit();
  }

  // PEOPLE from a bound lower code, in code order, held to the first window when `window` (and
  // counted past it unless `readOnTo` reaches further).
  static void openPeople(Query &q, int window, int readOnTo = 0, Query::RestRead rest = Query::RestRead::AtIdle) {
    q.setSql(QStringLiteral("SELECT code, name, city FROM people WHERE code > :from ORDER BY code"));
    q.setParam(QStringLiteral("from"), 0);
    q.setFirstWindow(window, readOnTo, rest);
    ASSERT_TRUE(q.open());
  }

  // Both engines hold the rest of a windowed result: SQLite its open statement, PostgreSQL the
  // result the client library received whole.
  static bool onSqlite() { return dialectOf(QStringLiteral("KIVO")).engine() == Engine::SQLite; }

  static QList<int> range(int from, int to, int step = 1) {
    QList<int> out;
    for (int i = from; step > 0 ? i <= to : i >= to; i += step)
      out << i;
    return out;
  }
};

// The rest of a window is read from the statement the driver holds; when the connection closes
// first, the driver finalizes it, and reading on is an error, never a read of freed memory.
TEST_F(QueryFirstWindowTest, AConnectionClosedBeforeTheRestIsReadIsAnError) {
  Query q;
  openPeople(q, kWindow);
  ASSERT_TRUE(q.hasPendingRows());
  closeConnections(QStringLiteral("KIVO"));
  EXPECT_THROW(q.last(), DbError);
  EXPECT_FALSE(q.hasPendingRows());
}

TEST_F(QueryFirstWindowTest, GivesTheCountAndTheFirstRowsBeforeReadingTheRest) {
  Query q;
  openPeople(q, kWindow);
  EXPECT_TRUE(q.hasPendingRows());
  EXPECT_EQ(q.recordCount(), kPeople);
  EXPECT_EQ(q.field(QStringLiteral("Code")).asInteger(), 1);
  QList<int> shown;
  for (const Row &row : q.peekRows(Bookmark{}, true, 0, kWindow))
    shown << q.rowValue(row, q.fieldIndex(QStringLiteral("Code"))).toInt();
  EXPECT_EQ(shown, range(1, kWindow));
  EXPECT_TRUE(q.hasPendingRows());  // nothing past the window was needed yet
  // Asking past the window reads the rest.
  const QList<Row> more = q.peekRows(Bookmark{}, true, kWindow - 1, 3);
  ASSERT_EQ(more.size(), 3);
  EXPECT_EQ(q.rowValue(more.last(), q.fieldIndex(QStringLiteral("Code"))).toInt(), kWindow + 2);
  EXPECT_FALSE(q.hasPendingRows());
  EXPECT_EQ(q.recordCount(), kPeople);
}

// A result that ends within the reach of the open is read whole: no counting statement, nothing
// left to read; a longer one holds what was read and counts the rest.
TEST_F(QueryFirstWindowTest, AShortResultIsReadWholeAndALongOneCounted) {
  struct Case {
    int readOnTo;
    QList<int> windows;  // what the window hook sees: at open, then once the rest is read
  };
  const QList<Case> cases = {{Query::kReadOnToCount, {kPeople}},
                             {kPeople, {kPeople}},
                             {kPeople - 1, {kPeople - 1, kPeople}},
                             {12, {12, kPeople}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.readOnTo);
    Query q;
    QList<int> sizes;
    q.onFetchWindow = [&](Dataset &, const QList<Row> &rows) { sizes << int(rows.size()); };
    openPeople(q, kWindow, c.readOnTo);
    const bool rest = c.windows.size() > 1;
    EXPECT_EQ(q.hasPendingRows(), rest);
    EXPECT_EQ(q.recordCount(), kPeople);
    EXPECT_EQ(q.hasPendingRows(), rest);  // the count needed no row past those held
    EXPECT_EQ(codes(q), range(1, kPeople));
    EXPECT_EQ(sizes, c.windows);
  }
}

TEST_F(QueryFirstWindowTest, TheEventLoopReadsTheRest) {
  Query q;
  openPeople(q, kWindow);
  ASSERT_TRUE(q.hasPendingRows());
  QCoreApplication::processEvents();
  EXPECT_FALSE(q.hasPendingRows());
  EXPECT_EQ(codes(q), range(1, kPeople));
}

// Asked to, the rest waits for what needs it: the event loop reads nothing, other statements on
// the connection meanwhile (a calculated field's lookup, a write elsewhere) leave it to be read,
// and it is read whole by the first move past the rows held.
TEST_F(QueryFirstWindowTest, TheRestCanWaitForWhatNeedsIt) {
  Query q;
  openPeople(q, kWindow, kWindow, Query::RestRead::WhenNeeded);
  ASSERT_TRUE(q.hasPendingRows());
  QCoreApplication::processEvents();
  // SQLite reads the rest at idle all the same: its open statement would hold a read snapshot.
  const bool waits = !onSqlite();
  EXPECT_EQ(q.hasPendingRows(), waits);
  EXPECT_EQ(q.recordCount(), kPeople);
  Query other;
  other.setSql(QStringLiteral("SELECT name FROM people WHERE code = :code"));
  other.setParam(QStringLiteral("code"), 7);
  ASSERT_TRUE(other.open());
  EXPECT_EQ(other.field(QStringLiteral("Name")).asString(), QStringLiteral("N07"));
  other.close();
  EXPECT_EQ(Query::execSql(QStringLiteral("KIVO"), QStringLiteral("UPDATE people SET city = 'C' WHERE code = 1")), 1);
  EXPECT_EQ(q.hasPendingRows(), waits);
  q.last();
  EXPECT_FALSE(q.hasPendingRows());
  EXPECT_EQ(q.field(QStringLiteral("Code")).asInteger(), kPeople);
  EXPECT_EQ(q.recNo(), kPeople);
  EXPECT_EQ(codes(q), range(1, kPeople));
  if (!onSqlite()) {
    // The result received whole is the table as it stood at the open.
    q.first();
    EXPECT_EQ(q.field(QStringLiteral("City")).asString(), QStringLiteral("A"));
  }
}

// A result whose rest waits must not hold this connection to an old state of the file: once
// another connection has written, this one still writes (on SQLite an open statement's read
// snapshot would make its next write fail), and the rest read is the table as one state of it.
TEST_F(QueryFirstWindowTest, AWaitingRestLeavesTheConnectionFreeToWriteAfterAnother) {
  for (const Query::RestRead rest : {Query::RestRead::WhenNeeded, Query::RestRead::FirstRowsApart}) {
    SCOPED_TRACE(int(rest));
    Query q;
    openPeople(q, kWindow, kWindow, rest);
    QCoreApplication::processEvents();
    // SQLite reads the rest at idle unless its first rows were read apart (their statement ended).
    EXPECT_EQ(q.hasPendingRows(), !onSqlite() || rest == Query::RestRead::FirstRowsApart);
    {
      QSqlDatabase other = openSeparateConnection(QStringLiteral("KIVO"), QStringLiteral("first_window_other"), false);
      QSqlQuery w(other);
      EXPECT_TRUE(w.exec(QStringLiteral("UPDATE people SET city = 'D' WHERE code = 2")))
          << w.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("first_window_other"));
    EXPECT_NO_THROW(EXPECT_EQ(
        Query::execSql(QStringLiteral("KIVO"), QStringLiteral("UPDATE people SET city = 'E' WHERE code = 3")), 1));
    EXPECT_EQ(codes(q), range(1, kPeople));
  }
}

// With the first rows read apart, the rest is read when it is needed, as the table then stands:
// the rows held stay as they were read, and the rest goes on after the last of them wherever
// writes meanwhile have moved it, so no row comes twice and none is skipped.
TEST_F(QueryFirstWindowTest, TheRestReadApartGoesOnAfterTheLastRowHeld) {
  struct Case {
    const char *name;
    QList<int> goneBeforeOpen;
    QList<int> deleted, added;  // meanwhile
    QList<int> expected;
  };
  const QList<Case> cases = {
      {"RowsDeletedAmongAndPastThoseHeld", {}, {2, 9}, {}, range(1, 8) + range(10, kPeople)},
      {"RowsAddedAmongAndPastThoseHeld", {2}, {}, {2, kPeople + 1}, QList<int>{1} + range(3, kPeople + 1)},
      {"LastRowsHeldDeleted", {}, {4, 5}, {}, range(1, kPeople)},
  };
  const auto remove = [](const QList<int> &codes) {
    for (int code : codes)
      Query::execSql(QStringLiteral("KIVO"), QStringLiteral("DELETE FROM people WHERE code = :code"),
                     {{QStringLiteral("code"), code}});
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Query::execSql(QStringLiteral("KIVO"), QStringLiteral("DELETE FROM people"));
    for (int code = 1; code <= kPeople; ++code)
      addPerson(code, QStringLiteral("N%1").arg(code, 2, 10, QLatin1Char('0')));
    remove(c.goneBeforeOpen);
    Query q;
    openPeople(q, kWindow, kWindow, Query::RestRead::FirstRowsApart);
    ASSERT_TRUE(q.hasPendingRows());
    remove(c.deleted);
    for (int code : c.added)
      addPerson(code, QStringLiteral("N%1").arg(code, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(codes(q), c.expected);
    EXPECT_FALSE(q.hasPendingRows());
  }
}

// On PostgreSQL the count behind a first window runs without parallel workers (each would be a
// server process started while the user waits for the first rows), and the session's own setting
// is as it was afterwards. The text counts a row past the first ones only where the statement runs
// with no worker allowed, so a count run with workers allowed comes short.
TEST_F(QueryFirstWindowTest, PostgresCountsAWindowWithoutParallelWorkers) {
  if (onSqlite())
    GTEST_SKIP() << "SQLite has no parallel workers";
  QSqlQuery s(connection(QStringLiteral("KIVO")));
  ASSERT_TRUE(s.exec(QStringLiteral("SET max_parallel_workers_per_gather = 3")));
  ASSERT_TRUE(s.exec(QStringLiteral(
      "CREATE FUNCTION pg_temp.kivo_first_or_serial(code integer) RETURNS boolean LANGUAGE sql VOLATILE AS "
      "$$ SELECT code <= 6 OR current_setting('max_parallel_workers_per_gather') = '0' $$")))
      << s.lastError().text().toStdString();
  const auto dropped = qScopeGuard([] {
    QSqlQuery d(connection(QStringLiteral("KIVO")));
    d.exec(QStringLiteral("DROP FUNCTION pg_temp.kivo_first_or_serial(integer)"));
    d.exec(QStringLiteral("RESET max_parallel_workers_per_gather"));
  });
  Query q;
  q.setSql(QStringLiteral(
      "SELECT code, name FROM people WHERE pg_temp.kivo_first_or_serial(code) AND code > :from ORDER BY code"));
  q.setParam(QStringLiteral("from"), 0);
  q.setFirstWindow(kWindow, kWindow, Query::RestRead::FirstRowsApart);
  ASSERT_TRUE(q.open());
  EXPECT_TRUE(q.hasPendingRows());
  EXPECT_EQ(q.recordCount(), kPeople);
  ASSERT_TRUE(s.exec(QStringLiteral("SHOW max_parallel_workers_per_gather")) && s.next());
  EXPECT_EQ(s.value(0).toString(), QStringLiteral("3"));
}

TEST_F(QueryFirstWindowTest, AnOpenWithAFilterReadsEverything) {
  Query q;
  q.onFilterRecord = [](Dataset &ds) { return ds.field(QStringLiteral("City")).asString() == QLatin1String("B"); };
  q.setFiltered(true);
  openPeople(q, kWindow);
  EXPECT_FALSE(q.hasPendingRows());
  EXPECT_EQ(q.recordCount(), kPeople / 2);
  EXPECT_EQ(codes(q), range(2, kPeople, 2));
}

TEST_F(QueryFirstWindowTest, TheWindowHookSeesTheFirstRowsThenTheWholeResult) {
  Query q;
  QList<int> sizes;
  q.onFetchWindow = [&](Dataset &, const QList<Row> &rows) { sizes << int(rows.size()); };
  openPeople(q, kWindow);
  q.last();
  EXPECT_EQ(sizes, QList<int>({kWindow, kPeople}));
}

// Each operation that needs rows past the window gives what a query reading everything gives.
struct FirstWindowCase {
  const char *name;
  std::function<QList<int>(Query &)> run;
};

class QueryFirstWindowCases : public QueryFirstWindowTest, public ::testing::WithParamInterface<FirstWindowCase> {};

// Read at idle, or with the first rows read apart (on PostgreSQL the rest is the text read again).
TEST_P(QueryFirstWindowCases, AgreesWithAWholeRead) {
  for (const Query::RestRead rest : {Query::RestRead::AtIdle, Query::RestRead::FirstRowsApart}) {
    SCOPED_TRACE(int(rest));
    Query whole, windowed;
    openPeople(whole, 0);
    ASSERT_FALSE(whole.hasPendingRows());
    openPeople(windowed, kWindow, kWindow, rest);
    ASSERT_TRUE(windowed.hasPendingRows());
    const QList<int> expected = GetParam().run(whole);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(GetParam().run(windowed), expected);
    EXPECT_EQ(windowed.recordCount(), whole.recordCount());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, QueryFirstWindowCases,
    ::testing::Values(FirstWindowCase{"WalkForward", [](Query &q) { return QueryFirstWindowTest::codes(q); }},
                      FirstWindowCase{"WalkBackward", [](Query &q) { return QueryFirstWindowTest::codes(q, true); }},
                      FirstWindowCase{"LastRecord",
                                      [](Query &q) {
                                        q.last();
                                        return QList<int>{q.field(QStringLiteral("Code")).asInteger(), q.recNo()};
                                      }},
                      FirstWindowCase{
                          "LocatePastTheWindow",
                          [](Query &q) {
                            const bool found = q.locate(QStringLiteral("Name"), QStringLiteral("N27"));
                            return QList<int>{found, q.field(QStringLiteral("Code")).asInteger(), q.recNo()};
                          }},
                      FirstWindowCase{"OrderByNameDescending",
                                      [](Query &q) {
                                        q.setIndexFieldNames(QStringLiteral("Name"), true);
                                        return QueryFirstWindowTest::codes(q);
                                      }},
                      FirstWindowCase{"FilterSetAfterOpen",
                                      [](Query &q) {
                                        q.setFilter(QStringLiteral("City = 'B'"));
                                        q.setFiltered(true);
                                        return QList<int>{q.recordCount()} + QueryFirstWindowTest::codes(q);
                                      }},
                      FirstWindowCase{"BookmarkOfARowPastTheWindow",
                                      [](Query &q) {
                                        q.last();
                                        const Bookmark b = q.bookmark();
                                        q.first();
                                        const bool back = q.gotoBookmark(b);
                                        return QList<int>{back, q.field(QStringLiteral("Code")).asInteger()};
                                      }}),
    [](const ::testing::TestParamInfo<FirstWindowCase> &p) { return std::string(p.param.name); });

// The count a first window gives, by the shape of the statement: the rows of the result whatever
// stands in its text (an order with or without a limit, "order by" inside a text or a sub-query).
struct FirstWindowCountCase {
  const char *name;
  const char *sql;
  int rows;  // in the fixture: codes 1 to 30, odd codes in city A
};

class QueryFirstWindowCount : public QueryFirstWindowTest,
                              public ::testing::WithParamInterface<FirstWindowCountCase> {};

TEST_P(QueryFirstWindowCount, CountsTheRowsTheStatementReturns) {
  for (const Query::RestRead rest : {Query::RestRead::AtIdle, Query::RestRead::FirstRowsApart}) {
    SCOPED_TRACE(int(rest));
    Query whole, windowed;
    for (Query *q : {&whole, &windowed}) {
      q->setSql(QString::fromLatin1(GetParam().sql));
      q->setFirstWindow(q == &windowed ? 3 : 0, 3, rest);
      ASSERT_TRUE(q->open());
    }
    const QList<int> expected = codes(whole);
    ASSERT_EQ(expected.size(), GetParam().rows);
    EXPECT_EQ(windowed.recordCount(), GetParam().rows);
    EXPECT_EQ(codes(windowed), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, QueryFirstWindowCount,
    ::testing::Values(
        FirstWindowCountCase{"Ordered", "SELECT code, name FROM people WHERE city = 'A' ORDER BY name DESC", 15},
        FirstWindowCountCase{"OrderedOverLines", "SELECT code, name FROM people WHERE code > 10\norder\n  by code", 20},
        FirstWindowCountCase{"OrderWithALimit", "SELECT code, name FROM people ORDER BY code DESC LIMIT 4", 4},
        FirstWindowCountCase{"OrderWithLimitAndOffset", "SELECT code FROM people ORDER BY code LIMIT 6 OFFSET 27", 3},
        FirstWindowCountCase{"OrderByInAText", "SELECT code FROM people WHERE name <> 'x order by code limit 2'", 30},
        FirstWindowCountCase{"LimitedSubQuery",
                             "SELECT code FROM people WHERE code IN "
                             "(SELECT code FROM people ORDER BY code DESC LIMIT 5) ORDER BY code",
                             5},
        FirstWindowCountCase{"UnionOrdered",
                             "SELECT code FROM people WHERE code <= 2 UNION SELECT code FROM people "
                             "WHERE code >= 29 ORDER BY 1 DESC",
                             4},
        FirstWindowCountCase{"ColumnNamedLikeAWord",
                             "SELECT code, code AS order_ FROM people WHERE code > 25 ORDER BY order_ LIMIT 2", 2}),
    [](const ::testing::TestParamInfo<FirstWindowCountCase> &p) { return std::string(p.param.name); });

}  // namespace queryfirstwindowtest
}  // namespace kivo::db::testing
