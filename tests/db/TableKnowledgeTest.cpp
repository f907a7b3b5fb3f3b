// What a table dataset keeps between reads: which tables the database has, and that its window
// holds the first or last row. Neither may hide a change: a table made or dropped after the
// knowledge was gathered, a row added past the window's end.
#include "DbFixture.h"
#include "TestEnv.h"

#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Sql.h"
#include "db/StatementCount.h"
#include "db/Transaction.h"

#include <QScopeGuard>
#include <QSqlQuery>

namespace kivo::db::testing {
namespace {

TableDef petsDef() {
  TableDef t(QStringLiteral("PETS"), QStringLiteral("KIVO"));
  t.field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Name"), FieldType::Alpha, 10)
      .primaryKey({QStringLiteral("Code")});
  return t;
}

// How an open ends: opened, or refused for a missing table.
enum class Opening { Opened, NotFound };

Opening openPets() {
  Table t(QStringLiteral("PETS"));
  try {
    t.open();
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::NotFound) << e.what();
    return Opening::NotFound;
  }
  return Opening::Opened;
}

class TableKnowledgeTest : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    m_pets.emplace(petsDef());
  }
  std::optional<ScopedTableDef> m_pets;
};

// Under the schema lock one list of the tables answers every question of existence, and the
// datasets' opens after it; a table made or dropped meanwhile, by the layer or by a statement of
// the lock's own work, is still seen as it is.
TEST_F(TableKnowledgeTest, UnderTheSchemaLockOneListAnswersWithoutMissingAChange) {
  const QString kivo = QStringLiteral("KIVO");
  withSchemaLock(kivo, [&] {
    {
      const StatementLog asked;
      EXPECT_TRUE(tableExists(kivo, QStringLiteral("people")));
      EXPECT_TRUE(tableExists(kivo, QStringLiteral("PEOPLE")));
      EXPECT_TRUE(liveTableNames(kivo).contains(QStringLiteral("people")));
      EXPECT_EQ(asked.statements().size(), 1) << asked.statements().join(u'\n').toStdString();
    }
    EXPECT_FALSE(tableExists(kivo, QStringLiteral("pets")));
    sql::run(connection(kivo), QStringLiteral("CREATE TABLE pets_made_aside (id INTEGER)"));
    EXPECT_TRUE(tableExists(kivo, QStringLiteral("pets_made_aside")));
    ASSERT_TRUE(createTable(petsDef()));
    EXPECT_TRUE(tableExists(kivo, QStringLiteral("pets")));
    EXPECT_TRUE(liveTableNames(kivo).contains(QStringLiteral("pets")));
    dropTable(petsDef());
    EXPECT_FALSE(tableExists(kivo, QStringLiteral("pets")));
    EXPECT_FALSE(liveTableNames(kivo).contains(QStringLiteral("pets")));
  });
  const StatementLog opening;
  EXPECT_EQ(openPets(), Opening::NotFound);
  Table people(QStringLiteral("PEOPLE"));
  people.open();
  EXPECT_EQ(opening.matching(QStringLiteral("ORDER BY")), 1) << opening.statements().join(u'\n').toStdString();
  EXPECT_EQ(opening.matching(QStringLiteral("relname FROM pg_catalog.pg_class")) +
                opening.matching(QStringLiteral("name FROM sqlite_master")),
            0);
}

// PostgreSQL: the list holds the current schema's ordinary and partitioned tables, in name order;
// not its views, sequences or indexes, nor another schema's tables. A schema whose name needs
// quoting (capitals, a blank) lists its own.
TEST_F(TableKnowledgeTest, TheListHoldsTheCurrentSchemasTablesOnly) {
  if (kivo::test::engine() != kivo::test::Engine::PostgreSQL)
    GTEST_SKIP() << "schemas are PostgreSQL's";
  const QString kivo = QStringLiteral("KIVO");
  QSqlDatabase db = connection(kivo);
  const QString own = sql::scalar(db, QStringLiteral("SELECT current_schema()")).toString();
  const QString path = sql::scalar(db, QStringLiteral("SHOW search_path")).toString();
  const QString aside = Dialect::quote(own + QStringLiteral("_Aside Office"));
  const auto putBack = qScopeGuard([&] {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT set_config('search_path', ?, false)"));
    q.addBindValue(path);
    EXPECT_TRUE(q.exec());
    EXPECT_TRUE(q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(aside)));
    detail::noteSchemaChange();  // the other schema's list is not this one's
  });
  for (const QString &statement : {QStringLiteral("CREATE SCHEMA %1").arg(aside),
                                   QStringLiteral("CREATE TABLE %1.aside_only (id integer)").arg(aside),
                                   QStringLiteral("CREATE TABLE parted (id integer) PARTITION BY RANGE (id)"),
                                   QStringLiteral("CREATE VIEW people_view AS SELECT * FROM people"),
                                   QStringLiteral("CREATE MATERIALIZED VIEW people_held AS SELECT * FROM people"),
                                   QStringLiteral("CREATE SEQUENCE people_numbers")})
    sql::run(db, statement);
  withSchemaLock(kivo, [&] {
    const QStringList names = liveTableNames(kivo);
    EXPECT_TRUE(names.contains(QStringLiteral("people"))) << names.join(u',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("parted"))) << names.join(u',').toStdString();
    for (const char *other : {"aside_only", "people_view", "people_held", "people_numbers", "people_pkey"})
      EXPECT_FALSE(names.contains(QLatin1String(other))) << other;
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    EXPECT_FALSE(tableExists(kivo, QStringLiteral("aside_only")));
  });
  sql::run(db, QStringLiteral("SET search_path TO %1").arg(aside));
  withSchemaLock(kivo, [&] { EXPECT_EQ(liveTableNames(kivo), QStringList{QStringLiteral("aside_only")}); });
}

TEST_F(TableKnowledgeTest, TablesMadeOrDroppedAfterAnOpenAreSeenByTheNextOpen) {
  Table people(QStringLiteral("PEOPLE"));
  people.open();  // the tables there are known from here on
  EXPECT_EQ(openPets(), Opening::NotFound);

  ASSERT_TRUE(createTable(petsDef()));
  EXPECT_EQ(openPets(), Opening::Opened);

  dropTable(petsDef());
  EXPECT_EQ(openPets(), Opening::NotFound);

  ASSERT_TRUE(createTable(petsDef()));
  EXPECT_EQ(openPets(), Opening::Opened);
  dropTable(registry().get(QStringLiteral("PEOPLE")));
  Table again(QStringLiteral("PEOPLE"));
  EXPECT_THROW(again.open(), DbError);
}

TEST_F(TableKnowledgeTest, ATableMadeInATransactionThatRollsBackIsMissingAfterwards) {
  Table people(QStringLiteral("PEOPLE"));
  people.open();
  {
    Transaction tx(QStringLiteral("KIVO"));
    ASSERT_TRUE(createTable(petsDef()));
    EXPECT_EQ(openPets(), Opening::Opened);  // there inside the transaction
  }                                          // rolled back
  EXPECT_EQ(openPets(), Opening::NotFound);
}

TEST_F(TableKnowledgeTest, ATableDroppedBehindTheLayersBackIsAskedForAgainOnceAReadFails) {
  ASSERT_TRUE(createTable(petsDef()));
  EXPECT_EQ(openPets(), Opening::Opened);
  sql::run(connection(QStringLiteral("KIVO")), QStringLiteral("DROP TABLE pets"));
  {
    Table t(QStringLiteral("PETS"));
    try {
      t.open();  // taken as there: the first read fails instead
    } catch (const DbError &) {
    }
  }
  EXPECT_EQ(openPets(), Opening::NotFound);
}

struct WindowEndCase {
  const char *name;
  int rows;  // in the table before the walk
  bool backwards;
};

class WindowEnds : public DbTest, public ::testing::WithParamInterface<WindowEndCase> {};

// A walk that reached the end of the rows knows it (from a first window that came back short, or
// from a move that found nothing past the window); a row another dataset adds after that, at
// either end of the order, is still found by the next move that way.
TEST_P(WindowEnds, ARowAddedPastTheEndIsFoundByTheNextMove) {
  const WindowEndCase &c = GetParam();
  for (int i = 1; i <= c.rows; ++i)
    addPerson(100 + i, QStringLiteral("P%1").arg(i));
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  QList<int> seen = codes(t, c.backwards);
  QList<int> expected;
  for (int i = 1; i <= c.rows; ++i)
    expected << 100 + i;
  if (c.backwards)
    std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
  // Back on the end row, not past it: the window knows it holds the end.
  ASSERT_TRUE(c.backwards ? t.next() : t.prior());
  ASSERT_TRUE(c.backwards ? t.prior() : t.next());
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), expected.last());

  addPerson(c.backwards ? 1 : 999, QStringLiteral("New"));
  ASSERT_TRUE(c.backwards ? t.prior() : t.next());
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), c.backwards ? 1 : 999);
  EXPECT_FALSE(c.backwards ? t.prior() : t.next());
}

INSTANTIATE_TEST_SUITE_P(Walks, WindowEnds,
                         ::testing::Values(WindowEndCase{"OneShortWindowForwards", 3, false},
                                           WindowEndCase{"OneShortWindowBackwards", 3, true},
                                           WindowEndCase{"SeveralWindowsForwards", 70, false},
                                           WindowEndCase{"SeveralWindowsBackwards", 70, true}),
                         [](const auto &row) { return std::string(row.param.name); });

// A range walked to its end and back, and refreshed on a row, lists the same rows as before.
TEST_F(TableKnowledgeTest, ASmallRangeWalksToItsEndsAndBack) {
  for (int i = 1; i <= 9; ++i)
    addPerson(i, QStringLiteral("P%1").arg(i), i <= 3 ? QStringLiteral("Ayr") : QStringLiteral("Bree"));
  Table t(QStringLiteral("PEOPLE"));
  t.setIndexName(QStringLiteral("City_Name"));
  t.open();
  t.setRange({QStringLiteral("Ayr")}, {QStringLiteral("Ayr")});
  EXPECT_EQ(codes(t), (QList<int>{1, 2, 3}));
  EXPECT_EQ(codes(t, true), (QList<int>{3, 2, 1}));
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), 2));
  t.refresh();
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 2);
  ASSERT_TRUE(t.next());
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 3);
  EXPECT_FALSE(t.next());
  ASSERT_TRUE(t.prior());
  ASSERT_TRUE(t.prior());
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 1);
  EXPECT_FALSE(t.prior());
}

}  // namespace
}  // namespace kivo::db::testing
