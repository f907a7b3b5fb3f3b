// Verify and rebuild of a table against its description, on both engines: a dropped index, a
// drifted layout, a duplicate key and (SQLite) a damaged index page are found and put right, with
// every row kept by its hidden row id and version.
#include "DbFixture.h"

#include "TestEnv.h"

#include "db/Sql.h"
#include "db/Transaction.h"

#include <QFile>
#include <QSqlQuery>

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
struct NarrowedCase {
  int nameWidth, cityWidth;
  const char *message;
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
  const QStringList before = rowsOf(QStringLiteral("people"));
  const TableRebuild r = upgradeTable(QStringLiteral("KIVO"), QStringLiteral("PEOPLE"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, QString::fromLatin1(c.message));
  EXPECT_EQ(rowsOf(QStringLiteral("people")), before);
  EXPECT_FALSE(tableExists(QStringLiteral("KIVO"), QStringLiteral("people__rebuild")));
}

// The rows: Name1, Name2, Edited, Name4 and Name5; City "City" in all but the first.
INSTANTIATE_TEST_SUITE_P(
    Widths, NarrowedWidthTest,
    ::testing::Values(NarrowedCase{4, 20, "5 rows of PEOPLE hold a Name longer than its width of 4"},
                      NarrowedCase{5, 20, "1 rows of PEOPLE hold a Name longer than its width of 5"},
                      NarrowedCase{10, 3, "4 rows of PEOPLE hold a City longer than its width of 3"},
                      NarrowedCase{5, 3, "1 rows of PEOPLE hold a Name longer than its width of 5"}));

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

}  // namespace
