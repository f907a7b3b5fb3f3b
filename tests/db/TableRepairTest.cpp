// Verify and rebuild of a table against its description, on both engines: a dropped index, a
// drifted layout, a duplicate key and (SQLite) a damaged index page are found and put right, with
// every row kept by its hidden row id and version.
#include "DbFixture.h"

#include "TestEnv.h"

#include "db/BDESupport.h"
#include "db/Dialect.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSqlQuery>

#include <functional>

using namespace kivo::db;
using namespace kivo::db::testing;

namespace {

QSqlDatabase kivoDb() { return connection(QStringLiteral("KIVO")); }

void exec(const QString &statement, const QVariantList &values = {}) { sql::run(kivoDb(), statement, values); }

qint64 count(const QString &table) {
  return sql::scalar(kivoDb(), QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
}

// Row id, version, code and name of every row, in row-id order.
QStringList rowsOf(const QString &table) {
  QSqlQuery q = sql::run(
      kivoDb(), QStringLiteral("SELECT kivo_rowid, kivo_rowver, code, name FROM %1 ORDER BY kivo_rowid").arg(table));
  QStringList out;
  while (q.next())
    out << QStringLiteral("%1/%2/%3/%4")
               .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
  return out;
}

// The city of every row in row-id order, as stored (trailing spaces kept).
QStringList citiesOf(const QString &table) {
  QSqlQuery q = sql::run(kivoDb(), QStringLiteral("SELECT city FROM %1 ORDER BY kivo_rowid").arg(table));
  QStringList out;
  while (q.next())
    out << (q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString());
  return out;
}

// On PostgreSQL the index check comes from amcheck, installed once where every test's schema
// finds it: one made in a test's own schema would go with it while other tests use it.
void installSharedAmcheck() {
  if (kivo::test::engine() != kivo::test::Engine::PostgreSQL)
    return;
  QSqlQuery q(kivoDb());
  q.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS amcheck SCHEMA public"));  // a parallel run may win
}

class TableRepairTest : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    installSharedAmcheck();
    for (int i = 1; i <= 5; ++i)
      addPerson(i, QStringLiteral("Name%1").arg(i), QStringLiteral("City"));
    // A row edited once, so its version is 2: the rebuild must keep it.
    exec(QStringLiteral("UPDATE people SET kivo_rowver = 2, name = 'Edited' WHERE code = 3"));
    m_before = rowsOf(QStringLiteral("people"));
  }
  QStringList m_before;
};

TEST_F(TableRepairTest, CleanTableVerifiesAtLevelZeroAndRebuildsInPlace) {
  const TableVerify v = verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
  EXPECT_EQ(v.level, VerifyLevel::Clean) << v.problems.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(v.method.isEmpty());
  if (kivo::test::engine() == kivo::test::Engine::PostgreSQL) {
    EXPECT_TRUE(v.method.contains(QStringLiteral("amcheck"))) << v.method.toStdString();
  }
  const TableRebuild r = rebuildTable(QStringLiteral("KIVO"), QStringLiteral("people.db"));
  EXPECT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_FALSE(r.copied);
  EXPECT_EQ(rowsOf(QStringLiteral("people")), m_before);
}

// A login the server does not let run amcheck (its functions are the superuser's unless granted)
// is checked by a read of every row instead: the table verifies clean and the method says why.
TEST_F(TableRepairTest, ALoginThatMayNotRunAmcheckIsCheckedByReadingEveryRowAndToldSo) {
  if (kivo::test::engine() != kivo::test::Engine::PostgreSQL)
    GTEST_SKIP() << "amcheck is PostgreSQL's";
  // A role of this process only, dropped again at the end, allowed to read the test's tables.
  const QString role = QStringLiteral("kivo_verify_reader_%1").arg(QCoreApplication::applicationPid());
  const QString schema = Dialect::quote(sql::scalar(kivoDb(), QStringLiteral("SELECT current_schema()")).toString());
  exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role));
  const auto dropRole = qScopeGuard([&] {
    QSqlQuery q(kivoDb());
    q.exec(QStringLiteral("RESET ROLE"));
    q.exec(QStringLiteral("DROP OWNED BY %1").arg(role));
    q.exec(QStringLiteral("DROP ROLE %1").arg(role));
  });
  exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, role));
  exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2").arg(schema, role));
  exec(QStringLiteral("SET ROLE %1").arg(role));
  const TableVerify v = verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
  exec(QStringLiteral("RESET ROLE"));
  EXPECT_EQ(v.level, VerifyLevel::Clean) << v.problems.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(v.method, QStringLiteral("full read of the rows (this login may not run amcheck)"));
}

TEST_F(TableRepairTest, DroppedIndexIsRepairableAndComesBack) {
  exec(QStringLiteral("DROP INDEX people__name_order"));
  const TableVerify v = verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
  EXPECT_EQ(v.level, VerifyLevel::Repairable);
  EXPECT_TRUE(v.problems.contains(QStringLiteral("Index Name_Order is missing")))
      << v.problems.join('\n').toStdString();
  const TableRebuild r = rebuildTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_TRUE(r.copied);
  EXPECT_TRUE(compareTable(registry().get(QStringLiteral("PEOPLE"))).isEmpty());
  EXPECT_EQ(rowsOf(QStringLiteral("people")), m_before);
  EXPECT_EQ(verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE")).level, VerifyLevel::Clean);
}

// The catalogue's entries of the table and its described indexes: name, table and definition.
QStringList catalogueOf(const QString &table) {
  QSqlQuery q = sql::run(
      kivoDb(),
      kivo::test::engine() == kivo::test::Engine::SQLite
          ? QStringLiteral("SELECT name, tbl_name, sql FROM sqlite_master WHERE tbl_name = ? ORDER BY name")
          // The hidden row id's own key is the server's, named after the table it was made with.
          : QStringLiteral("SELECT indexname, tablename, indexdef FROM pg_indexes WHERE schemaname = current_schema() "
                           "AND tablename = ? AND indexname NOT LIKE '%pkey' ORDER BY indexname"),
      {table});
  QStringList out;
  while (q.next())
    out << QStringLiteral("%1 on %2: %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
  return out;
}

// The copy takes the table's place under its names: the catalogue reads as if the table and its
// indexes had been made afresh, whichever indexes were carried over and whichever built again.
TEST_F(TableRepairTest, CopiedTableIsCataloguedAsTheTableMadeAfresh) {
  const QStringList made = catalogueOf(QStringLiteral("people"));
  ASSERT_GE(made.size(), 4) << made.join('\n').toStdString();
  exec(QStringLiteral("DROP INDEX people__name_order"));
  const TableRebuild r = rebuildTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_TRUE(r.copied);
  EXPECT_EQ(catalogueOf(QStringLiteral("people")), made);
  EXPECT_EQ(rowsOf(QStringLiteral("people")), m_before);
  EXPECT_EQ(verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE")).level, VerifyLevel::Clean);
  addPerson(6, QStringLiteral("After"));
  EXPECT_THROW(addPerson(6, QStringLiteral("Twin")), DbError);  // the key is kept unique
}

TEST_F(TableRepairTest, DriftedLayoutIsCopiedByColumnName) {
  // An older layout: columns in another order, Stamp and Notes not there yet, City narrower.
  exec(QStringLiteral("DROP TABLE people"));
  TableDef old(QStringLiteral("PEOPLE"));
  old.field(QStringLiteral("Name"), FieldType::Alpha, 10)
      .field(QStringLiteral("Active"), FieldType::Logical)
      .field(QStringLiteral("City"), FieldType::Alpha, 12)
      .field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Born"), FieldType::Date)
      .field(QStringLiteral("Price"), FieldType::Money);
  {
    const ScopedTableDef older(old);
    createTable(old);
    exec(
        QStringLiteral("INSERT INTO people (name, city, code, price) VALUES ('Ann', 'Napier', 7, 12.5), "
                       "('Bob', 'Taupo', 8, NULL)"));
  }
  const TableVerify v = verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
  EXPECT_EQ(v.level, VerifyLevel::Repairable);
  EXPECT_TRUE(v.problems.contains(QStringLiteral("Field Stamp is missing"))) << v.problems.join('\n').toStdString();
  const QStringList before = rowsOf(QStringLiteral("people"));
  const TableRebuild r = rebuildTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_TRUE(r.copied);
  EXPECT_EQ(r.rows, 2);
  EXPECT_EQ(rowsOf(QStringLiteral("people")), before);
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), 7));
  EXPECT_EQ(t.field(QStringLiteral("City")).asString(), QStringLiteral("Napier"));
  EXPECT_DOUBLE_EQ(t.field(QStringLiteral("Price")).asFloat(), 12.5);
  EXPECT_TRUE(t.field(QStringLiteral("Stamp")).isNull());
}

TEST_F(TableRepairTest, DuplicateKeyGoesToANamedSideTable) {
  exec(QStringLiteral("DROP INDEX people__primary"));
  exec(QStringLiteral("INSERT INTO people (code, name) VALUES (2, 'Twin')"));
  const qint64 twinId =
      sql::scalar(kivoDb(), QStringLiteral("SELECT kivo_rowid FROM people WHERE name = 'Twin'")).toLongLong();
  EXPECT_EQ(verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE")).level, VerifyLevel::Repairable);
  const TableRebuild r = rebuildTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_EQ(r.refused, 1);
  EXPECT_EQ(r.sideTable, QStringLiteral("people_keyviol"));
  EXPECT_EQ(rowsOf(QStringLiteral("people")), m_before);  // the first row of the key stays
  EXPECT_EQ(count(QStringLiteral("people_keyviol")), 1);
  EXPECT_EQ(sql::scalar(kivoDb(), QStringLiteral("SELECT kivo_rowid FROM people_keyviol")).toLongLong(), twinId);
  EXPECT_TRUE(liveTableNames(QStringLiteral("KIVO")).contains(QStringLiteral("people_keyviol")));
  // A second refusal later gets a side table of its own.
  exec(QStringLiteral("DROP INDEX people__primary"));
  exec(QStringLiteral("INSERT INTO people (code, name) VALUES (4, 'Twin2')"));
  EXPECT_EQ(rebuildTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE")).sideTable,
            QStringLiteral("people_keyviol2"));
}

TEST_F(TableRepairTest, RebuiltTableNeverHandsOutAnOldRowIdAgain) {
  exec(QStringLiteral("DELETE FROM people WHERE code = 5"));  // the highest row id is gone, not forgotten
  const qint64 highest = 5;
  exec(QStringLiteral("DROP INDEX people__city_name"));
  ASSERT_TRUE(rebuildTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE")).ok);
  addPerson(9, QStringLiteral("New"));
  EXPECT_GT(sql::scalar(kivoDb(), QStringLiteral("SELECT kivo_rowid FROM people WHERE code = 9")).toLongLong(),
            highest);
}

TEST_F(TableRepairTest, ColumnOutsideTheDescriptionStopsTheRebuildAndKeepsTheTable) {
  exec(QStringLiteral("ALTER TABLE people ADD COLUMN extra INTEGER"));
  exec(QStringLiteral("DROP INDEX people__name_order"));
  const TableRebuild r = rebuildTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains(QStringLiteral("extra"))) << r.message.toStdString();
  EXPECT_EQ(rowsOf(QStringLiteral("people")), m_before);
  EXPECT_FALSE(tableExists(QStringLiteral("KIVO"), QStringLiteral("people__rebuild")));
}

// A description narrower than the text the rows hold: the copy stops before anything is cut,
// naming the first field (in the table's column order) with text too long and how many rows.
// Text too long only by its trailing spaces counts too (PostgreSQL would cut those silently).
struct NarrowedCase {
  int nameWidth, cityWidth;
  const char *message;
  const char *change = nullptr;  // made to the rows first
};

class NarrowedWidthTest : public TableRepairTest, public ::testing::WithParamInterface<NarrowedCase> {};

TEST_P(NarrowedWidthTest, TextLongerThanItsNewWidthStopsTheCopyAndKeepsTheTable) {
  const NarrowedCase c = GetParam();
  const TableDef people = peopleDef();
  TableDef narrowed(QStringLiteral("PEOPLE"));
  for (const FieldDef &f : people.fields())
    narrowed.field(f.name, f.type,
                   f.name == QLatin1String("Name")   ? c.nameWidth
                   : f.name == QLatin1String("City") ? c.cityWidth
                                                     : f.size,
                   f.required);
  narrowed.primaryKey(people.primaryKeyFields());
  for (const IndexDef &i : people.indexes())
    narrowed.index(i.name, i.fields, i.unique, i.descending, i.caseInsensitive);
  const ScopedTableDef scoped(narrowed);
  // A row without a city counts for nothing.
  exec(QStringLiteral("UPDATE people SET city = NULL WHERE code = 1"));
  if (c.change)
    exec(QString::fromLatin1(c.change));
  const QStringList before = rowsOf(QStringLiteral("people"));
  const QStringList cities = citiesOf(QStringLiteral("people"));
  const TableRebuild r = upgradeTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, QString::fromLatin1(c.message));
  EXPECT_EQ(rowsOf(QStringLiteral("people")), before);
  EXPECT_EQ(citiesOf(QStringLiteral("people")), cities);
  EXPECT_FALSE(tableExists(QStringLiteral("KIVO"), QStringLiteral("people__rebuild")));
}

// The rows: Name1, Name2, Edited, Name4 and Name5; City "City" in all but the first.
INSTANTIATE_TEST_SUITE_P(
    Widths, NarrowedWidthTest,
    ::testing::Values(NarrowedCase{4, 20, "5 rows of PEOPLE hold a Name longer than its width of 4"},
                      NarrowedCase{5, 20, "1 rows of PEOPLE hold a Name longer than its width of 5"},
                      NarrowedCase{10, 3, "4 rows of PEOPLE hold a City longer than its width of 3"},
                      NarrowedCase{5, 3, "1 rows of PEOPLE hold a Name longer than its width of 5"},
                      NarrowedCase{10, 8, "1 rows of PEOPLE hold a City longer than its width of 8",
                                   "UPDATE people SET city = 'Napier      ' WHERE code = 2"}));

TEST_F(TableRepairTest, TableWithoutDescriptionIsLevelFour) {
  exec(QStringLiteral("CREATE TABLE stray (a INTEGER)"));
  EXPECT_EQ(verifyTable(QStringLiteral("KIVO"), QStringLiteral("STRAY")).level, VerifyLevel::NoDescription);
  const TableRebuild r = rebuildTable(QStringLiteral("KIVO"), QStringLiteral("STRAY"));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.message.isEmpty());
}

TEST_F(TableRepairTest, DamagedIndexPageOnDiskIsFoundAndRepaired) {
  if (kivo::test::engine() != kivo::test::Engine::SQLite)
    GTEST_SKIP() << "pages on disk are a SQLite file's";
  // Enough rows that the name index spans many pages; then one of its leaf pages overwritten.
  {
    Transaction tx;
    for (int i = 100; i < 3000; ++i)
      exec(QStringLiteral("INSERT INTO people (code, name, city) VALUES (?, ?, 'C')"),
           {i, QStringLiteral("N%1").arg(i % 977, 8, 10, QLatin1Char('0'))});
    tx.commit();
  }
  QList<int> pages;
  {
    QSqlQuery q = sql::run(kivoDb(), QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'people__name_order' "
                                                    "AND pagetype = 'leaf' ORDER BY pageno"));
    while (q.next())
      pages << q.value(0).toInt();
  }
  ASSERT_GT(pages.size(), 2);
  const int pageSize = sql::scalar(kivoDb(), QStringLiteral("PRAGMA page_size")).toInt();
  const QString file = aliasConfig(QStringLiteral("KIVO")).sqliteFile;
  const QStringList before = rowsOf(QStringLiteral("people"));
  closeConnections(QStringLiteral("KIVO"));
  ASSERT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(qint64(pages[pages.size() / 2] - 1) * pageSize));
    f.write(QByteArray(pageSize, '\x5a'));
  }
  const TableVerify v = verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
  EXPECT_EQ(v.level, VerifyLevel::Repairable) << v.problems.join('\n').toStdString();
  EXPECT_TRUE(v.damaged);
  const TableRebuild r = rebuildTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_TRUE(r.copied);
  EXPECT_EQ(rowsOf(QStringLiteral("people")), before);
  EXPECT_EQ(sql::scalar(kivoDb(), QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
  EXPECT_FALSE(isDamaged(QStringLiteral("KIVO")));
  addPerson(5000, QStringLiteral("After"));  // writes go on
}

// An index that no longer agrees with the rows (its pages whole, its entries stale) is never
// carried into the copy: built again from the rows, whether the rebuild runs after the engine's
// full check found it (as KivoUtil's run does) or as an upgrade, which checks nothing first.
TEST_F(TableRepairTest, StaleIndexIsBuiltAgainNotCarriedOver) {
  if (kivo::test::engine() != kivo::test::Engine::SQLite)
    GTEST_SKIP() << "an index is made stale through SQLite's catalogue";
  const std::function<TableRebuild()> rebuilds[] = {
      [] { return rebuildTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE")); },
      [] { return upgradeTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE")); },
  };
  for (const auto &rebuild : rebuilds) {
    // The index is left out of the catalogue while a row changes, then put back as it was.
    QSqlQuery entry = sql::run(kivoDb(), QStringLiteral("SELECT type, name, tbl_name, rootpage, sql FROM "
                                                        "sqlite_master WHERE name = 'people__city_name'"));
    ASSERT_TRUE(entry.next());
    const QVariantList saved{entry.value(0), entry.value(1), entry.value(2), entry.value(3), entry.value(4)};
    entry.finish();
    exec(QStringLiteral("PRAGMA writable_schema = ON"));
    exec(QStringLiteral("DELETE FROM sqlite_master WHERE name = 'people__city_name'"));
    exec(QStringLiteral("PRAGMA writable_schema = RESET"));
    exec(QStringLiteral("UPDATE people SET city = 'Moved' WHERE code = 2"));
    exec(QStringLiteral("PRAGMA writable_schema = ON"));
    exec(QStringLiteral("INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) VALUES (?, ?, ?, ?, ?)"),
         saved);
    exec(QStringLiteral("PRAGMA writable_schema = RESET"));
    closeConnections(QStringLiteral("KIVO"));
    exec(QStringLiteral("DROP INDEX people__name_order"));  // so the rebuild copies
    const QStringList before = rowsOf(QStringLiteral("people"));
    ASSERT_TRUE(verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE")).damaged);
    const TableRebuild r = rebuild();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.copied);
    EXPECT_EQ(rowsOf(QStringLiteral("people")), before);
    const TableVerify after = verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
    EXPECT_EQ(after.level, VerifyLevel::Clean) << after.problems.join('\n').toStdString();
    EXPECT_EQ(sql::scalar(kivoDb(), QStringLiteral("SELECT count(*) FROM people INDEXED BY people__city_name "
                                                   "WHERE city = 'Moved'"))
                  .toInt(),
              1);
    exec(QStringLiteral("UPDATE people SET city = 'City' WHERE code = 2"));
  }
}

// A copy that does not check out is never swapped in: the copy is damaged inside the rebuild's
// transaction, after it took the table's place and before its check (its pages, its indexes, its
// rows); the old table stays as it was, rows and all, and a rebuild left to itself afterwards
// repairs it.
TEST_F(TableRepairTest, CopyThatFailsItsCheckLeavesTheOldTable) {
  struct Damage {
    const char *what;
    bool sqliteOnly;
    std::function<void()> plant;
  };
  const Damage damages[] = {
      // The primary key's entry pointed at the table's own pages: only the engine's page check
      // sees it, the description still agrees.
      {"an index reading the table's pages", true,
       [] {
         exec(QStringLiteral("PRAGMA writable_schema = ON"));
         exec(
             QStringLiteral("UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM sqlite_master WHERE type = "
                            "'table' AND name = 'people') WHERE name = 'people__primary'"));
         exec(QStringLiteral("PRAGMA writable_schema = RESET"));
       }},
      {"an index of the copy gone", false, [] { exec(QStringLiteral("DROP INDEX people__city_name")); }},
      // Every page and index still checks out; only the count of the rows shows the loss.
      {"a row of the copy gone", false, [] { exec(QStringLiteral("DELETE FROM people WHERE code = 4")); }},
  };
  exec(QStringLiteral("DROP INDEX people__name_order"));  // so the rebuild copies
  const QStringList problems = verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE")).problems;
  ASSERT_FALSE(problems.isEmpty());
  for (const Damage &d : damages) {
    SCOPED_TRACE(d.what);
    if (d.sqliteOnly && kivo::test::engine() != kivo::test::Engine::SQLite)
      continue;
    int planted = 0;
    detail::g_beforeRebuiltTableCheck = [&](const TableDef &t) {
      EXPECT_EQ(t.name(), QStringLiteral("PEOPLE"));
      ++planted;
      d.plant();
    };
    const TableRebuild r = rebuildTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
    detail::g_beforeRebuiltTableCheck = nullptr;
    EXPECT_EQ(planted, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(QStringLiteral("does not check out"))) << r.message.toStdString();
    EXPECT_EQ(rowsOf(QStringLiteral("people")), m_before);
    const TableVerify after = verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
    EXPECT_EQ(after.problems, problems);
    EXPECT_FALSE(after.damaged);
    EXPECT_FALSE(tableExists(QStringLiteral("KIVO"), QStringLiteral("people__rebuild")));
  }
  const TableRebuild r = rebuildTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_TRUE(r.copied);
  EXPECT_EQ(rowsOf(QStringLiteral("people")), m_before);
  EXPECT_EQ(verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE")).level, VerifyLevel::Clean);
}

// The rebuild given the verify just made goes by it instead of reading the table again: one
// that found rows unreadable is refused with nothing touched, one that found a missing index copies.
TEST_F(TableRepairTest, RebuildWithTheVerifyJustMadeGoesByIt) {
  exec(QStringLiteral("DROP INDEX people__name_order"));
  TableVerify unreadable;
  unreadable.level = VerifyLevel::RowsUnreadable;
  const TableRebuild refused = rebuildTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"), unreadable);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.message.contains(QStringLiteral("restore it from a backup"))) << refused.message.toStdString();
  EXPECT_EQ(verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE")).level, VerifyLevel::Repairable);

  const TableVerify v = verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
  const TableRebuild r = rebuildTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"), v);
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_TRUE(r.copied);
  EXPECT_EQ(r.before.problems, v.problems);
  EXPECT_EQ(r.rows, 5);
  EXPECT_EQ(rowsOf(QStringLiteral("people")), m_before);
  EXPECT_EQ(verifyTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE")).level, VerifyLevel::Clean);
}

// The record-code counters are the layer's own table, like the schema version: a full run neither
// verifies nor rebuilds them (it resets them), so it never fails for want of their description.
TEST_F(TableRepairTest, CountersTableIsLeftOutOfTheLiveTables) {
  EXPECT_EQ(GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("People"), QStringLiteral("Code")), 6);
  ASSERT_TRUE(tableExists(QStringLiteral("KIVO"), QString::fromLatin1(counterTableName)));
  const QStringList live = liveTableNames(QStringLiteral("KIVO"));
  EXPECT_TRUE(live.contains(QStringLiteral("people")));
  EXPECT_FALSE(live.contains(QString::fromLatin1(counterTableName), Qt::CaseInsensitive))
      << live.join(' ').toStdString();
}

}  // namespace
