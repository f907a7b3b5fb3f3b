// KivoUtil's verify reads every page of a table, its indexes and its rows: a large table must not
// pass through the connection's page cache on the way, which would hold tens of megabytes while the
// check runs. The memory SQLite itself allocates is what is measured (its own count, not the
// process's), so the figure is exact and the same on every run.
#include "TempSettings.h"
#include "TestDatabase.h"
#include "TestEnv.h"

#include "db/Connection.h"
#include "db/Schema.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QSqlQuery>

#include <sqlite3.h>

#include <functional>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

QSqlDatabase kivoDatabase() { return db::connection(QStringLiteral("KIVO")); }

// SQLite's largest allocation in bytes while `work` ran, above what it held when it began.
sqlite3_int64 sqliteMemoryClimb(const std::function<void()> &work) {
  sqlite3_int64 before = 0, highest = 0;
  sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &before, &highest, 1);  // the high mark starts here
  work();
  sqlite3_int64 now = 0;
  sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &highest, 0);
  return highest - before;
}

TEST(VerifyMemory, AVerifyOfALargeTableHoldsFewOfItsPagesAtOnceAndFindsWhatItFoundBefore) {
  if (test::engine() != test::Engine::SQLite)
    GTEST_SKIP() << "the pages a check reads are held by the server on PostgreSQL";
  test::TempSettings settings;
  test::freshDataTables();
  // About 24 MB of activities: each with a long note, as an office that keeps its call notes has.
  {
    db::Transaction tx;
    db::sql::run(kivoDatabase(),
                 QStringLiteral("INSERT INTO activity (sys_no, code, contact, typeid, description, bigdescription) "
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                "SELECT 1, i, 1 + i % 500, 'N', 'Rang about the listing ' || i, "
                                "printf('%.*c', 1000, 'x') || i FROM n"),
                 {24000});
    tx.commit();
  }
  // A second table left with text over its width, so the verify has something to find.
  db::sql::run(kivoDatabase(), QStringLiteral("UPDATE activity SET typeid = 'NOTE' WHERE code <= 3"));
  db::closeConnections();  // a verify starts on a connection of its own, as KivoUtil's run does

  db::TableVerify v;
  const sqlite3_int64 climb =
      sqliteMemoryClimb([&] { v = db::verifyTable(QStringLiteral("KIVO"), QStringLiteral("ACTIVITY")); });
  EXPECT_EQ(v.level, db::VerifyLevel::Repairable) << v.problems.join(u'\n').toStdString();
  ASSERT_EQ(v.overlong.size(), 1);
  EXPECT_EQ(v.overlong.first().field.toLower(), QStringLiteral("typeid"));
  EXPECT_EQ(v.overlong.first().rows, 3);
  EXPECT_FALSE(v.method.isEmpty());
  // The table is about 24 MB, more than the check may hold at a time.
  EXPECT_LT(climb, 20 * 1024 * 1024) << "SQLite's memory climbed " << climb / 1024 << " KB during the verify";

  // The connection keeps its own cache for the program's work afterwards.
  QSqlQuery q(kivoDatabase());
  ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA cache_size")) && q.next());
  EXPECT_EQ(q.value(0).toInt(), -32768);
}

}  // namespace
