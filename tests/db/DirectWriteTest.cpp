// Writes through the engine's own interface: what they store against the driver's binding, the
// errors they raise, the statements they keep, and updates that write only the changed columns.
#include "DbFixture.h"

#include "db/BDESupport.h"
#include "db/Dialect.h"
#include "db/DirectStatement.h"
#include "db/Query.h"
#include "db/RowWriter.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QTime>

#include <cmath>
#include <limits>

using namespace kivo::db;
using kivo::db::testing::DbTest;
using kivo::db::testing::ScopedTableDef;

namespace {

bool directWriteOnSqlite() { return engineOf(QStringLiteral("KIVO")) == Engine::SQLite; }

// One column of every type the layer stores.
TableDef everyTypeDef() {
  TableDef t(QStringLiteral("EVERYTYPE"), QStringLiteral("KIVO"));
  t.field(QStringLiteral("Tag"), FieldType::Long, 0, true)
      .field(QStringLiteral("A"), FieldType::Alpha, 40)
      .field(QStringLiteral("M"), FieldType::Memo)
      .field(QStringLiteral("F"), FieldType::FmtMemo)
      .field(QStringLiteral("N"), FieldType::Number)
      .field(QStringLiteral("Cur"), FieldType::Money)
      .field(QStringLiteral("S"), FieldType::Short)
      .field(QStringLiteral("L"), FieldType::Long)
      .field(QStringLiteral("D"), FieldType::Date)
      .field(QStringLiteral("T"), FieldType::Time)
      .field(QStringLiteral("Ts"), FieldType::Timestamp)
      .field(QStringLiteral("B"), FieldType::Logical)
      .field(QStringLiteral("Bin"), FieldType::Binary)
      .field(QStringLiteral("G"), FieldType::Graphic)
      .primaryKey({QStringLiteral("Tag")});
  return t;
}

// Rows of values in the fields' own types, NULLs and edge values among them.
QList<QVariantList> everyTypeRows() {
  const QString astral = QString::fromUtf8("\xF0\x9F\x8F\xA0 home");  // outside the basic plane
  return {
      {QStringLiteral("Plain"), QStringLiteral("Two\nlines"), QStringLiteral("{\\rtf1 x}"), 1.0 / 3.0, 400000.25, 7, 42,
       QDate(2024, 2, 29), QTime(23, 59, 59, 999), QDateTime(QDate(1999, 12, 31), QTime(0, 0)), true,
       QByteArray("\x00\x01\xff", 3), QByteArray("GIF89a")},
      {QString::fromUtf8("Caf\xC3\xA9 \xC3\x85"), astral, QStringLiteral(" padded "), -0.1, -0.0, -32768,
       std::numeric_limits<int>::min(), QDate(1, 1, 1), QTime(0, 0), QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8)),
       false, QByteArray(""), QByteArray()},
      {QVariant(), QString(), QString(""), 1e300, -1e-300, 32767, std::numeric_limits<int>::max(), QVariant(),
       QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
  };
}

// Each column of both rows as the engine holds it: its storage class and a literal of its value.
QStringList storedForm(const QString &column, int tag) {
  const QString c = Dialect::quote(column);
  const QString text = directWriteOnSqlite()
                           ? QStringLiteral("SELECT typeof(%1), quote(%1) FROM everytype WHERE tag = ?").arg(c)
                           : QStringLiteral(
                                 "SELECT pg_typeof(%1)::text, %1::text, %1 IS NULL FROM everytype "
                                 "WHERE tag = ?")
                                 .arg(c);
  QSqlQuery q = sql::run(connection(QStringLiteral("KIVO")), text, {tag});
  QStringList out;
  if (q.next())
    for (int i = 0; i < q.record().count(); ++i)
      out << q.value(i).toString();
  return out;
}

class DirectWriteTest : public DbTest {};

TEST_F(DirectWriteTest, StoresWhatTheDriverStoresForEveryType) {
  const ScopedTableDef def(everyTypeDef());
  createMissingTables(QStringLiteral("KIVO"));
  const TableDef &t = registry().get(QStringLiteral("EVERYTYPE"));
  const Dialect &d = dialectOf(QStringLiteral("KIVO"));
  QStringList cols, marks;
  for (const FieldDef &f : t.fields()) {
    cols << Dialect::quote(f.sqlName());
    marks << QStringLiteral("?");
  }
  const QString insert = QStringLiteral("INSERT INTO everytype (%1) VALUES (%2) RETURNING kivo_rowid")
                             .arg(cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
  sql::StatementCache cache;
  const QList<QVariantList> rows = everyTypeRows();
  for (int r = 0; r < rows.size(); ++r) {
    QVariantList direct{r * 2 + 1}, driver{r * 2 + 2};
    for (int c = 0; c < rows[r].size(); ++c) {
      const QVariant stored = d.toStorage(t.fields()[c + 1].type, rows[r][c]);
      direct << stored;
      driver << stored;
    }
    const sql::WriteResult written = cache.write(QStringLiteral("KIVO"), insert, direct);
    EXPECT_TRUE(written.hasRow);
    EXPECT_GT(written.returned, 0);
    sql::run(connection(QStringLiteral("KIVO")), insert, driver);
    for (const FieldDef &f : t.fields().mid(1)) {
      const QStringList a = storedForm(f.sqlName(), r * 2 + 1), b = storedForm(f.sqlName(), r * 2 + 2);
      EXPECT_FALSE(a.isEmpty());
      EXPECT_EQ(a, b) << "row " << r << " column " << f.name.toStdString();
    }
  }
  EXPECT_GT(sql::direct::keptCount(), 0);  // the first path was the engine's own
}

// Values of types the layer never binds itself go the driver's way and are stored as it stores them.
TEST_F(DirectWriteTest, ValuesOfOtherTypesAreStoredAsTheDriverStoresThem) {
  const ScopedTableDef def(everyTypeDef());
  createMissingTables(QStringLiteral("KIVO"));
  const QString insert =
      QStringLiteral("INSERT INTO everytype (tag, l, n, a) VALUES (?, ?, ?, ?) RETURNING kivo_rowid");
  sql::StatementCache cache;
  const QVariantList odd{QVariant(qint64(5000000000LL)), QVariant(2.5f), QVariant(QDate(2024, 1, 2))};
  // A 64-bit value is the row writers' own (row ids); the others are not, and are left to the driver.
  const QList<QPair<int, QVariantList>> cases{
      {1, {QVariant(7), odd[1], odd[2]}}, {3, {QVariant(qint64(123)), QVariant(1.25), QVariant(QStringLiteral("x"))}}};
  for (const auto &[tag, values] : cases) {
    cache.write(QStringLiteral("KIVO"), insert, QVariantList{tag} + values);
    sql::run(connection(QStringLiteral("KIVO")), insert, QVariantList{tag + 1} + values);
    for (const QString &column : {QStringLiteral("l"), QStringLiteral("n"), QStringLiteral("a")})
      EXPECT_EQ(storedForm(column, tag), storedForm(column, tag + 1)) << tag << " " << column.toStdString();
  }
}

// SQLite's inserts name no RETURNING: the new row's id comes from the engine, on its own path
// and on the driver's (a value the layer does not bind itself), and is the id stored.
TEST_F(DirectWriteTest, AnInsertGivesTheIdOfItsRowWithoutReturningOnSqlite) {
  if (!directWriteOnSqlite())
    GTEST_SKIP() << "PostgreSQL reads the id back with RETURNING";
  EXPECT_TRUE(dialectOf(QStringLiteral("KIVO")).returningRowId().isEmpty());
  const ScopedTableDef def(everyTypeDef());
  createMissingTables(QStringLiteral("KIVO"));
  const QString insert = QStringLiteral("INSERT INTO everytype (tag, n) VALUES (?, ?)");
  sql::StatementCache cache;
  const QList<QPair<int, QVariant>> cases{{1, QVariant(1.25)}, {2, QVariant(2.5f)}, {3, QVariant(3.5)}};
  for (const auto &[tag, value] : cases) {
    const sql::WriteResult written = cache.write(QStringLiteral("KIVO"), insert, {tag, value});
    EXPECT_FALSE(written.hasRow);
    EXPECT_EQ(written.insertedId, OpenQueryField(QStringLiteral("SELECT kivo_rowid FROM everytype WHERE tag = ?"),
                                                 QStringLiteral("KIVO"), {tag})
                                      .toLongLong())
        << tag;
  }
  // An update names no new row.
  EXPECT_EQ(
      cache.write(QStringLiteral("KIVO"), QStringLiteral("UPDATE everytype SET n = 0 WHERE tag = ?"), {9}).insertedId,
      -1);
}

TEST_F(DirectWriteTest, ErrorsAreTheDriversErrors) {
  addPerson(1, QStringLiteral("Ann"));
  const QString insert = QStringLiteral("INSERT INTO people (code, name) VALUES (?, ?) RETURNING kivo_rowid");
  const QVariantList values{1, QStringLiteral("Again")};
  QString driverMessage;
  try {
    sql::run(connection(QStringLiteral("KIVO")), insert, values, QStringLiteral("PEOPLE"));
    ADD_FAILURE() << "a duplicate key was stored by the driver";
  } catch (const DbError &e) {
    driverMessage = e.message();
  }
  sql::StatementCache cache;
  try {
    cache.write(QStringLiteral("KIVO"), insert, values, QStringLiteral("PEOPLE"));
    ADD_FAILURE() << "a duplicate key was stored";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::General);
    EXPECT_EQ(e.table(), QStringLiteral("PEOPLE"));
    EXPECT_FALSE(driverMessage.isEmpty());
    EXPECT_EQ(e.message(), driverMessage);
  }
  // The failed statement is prepared afresh and the connection is usable: nothing was left open.
  const sql::WriteResult next = cache.write(QStringLiteral("KIVO"), insert, {2, QStringLiteral("Bob")});
  EXPECT_TRUE(next.hasRow);
  EXPECT_EQ(sql::scalar(connection(QStringLiteral("KIVO")), QStringLiteral("SELECT count(*) FROM people")).toInt(), 2);
}

TEST_F(DirectWriteTest, WritesInATransactionCommitAndRollBack) {
  sql::StatementCache cache;
  const QString insert = QStringLiteral("INSERT INTO people (code, name) VALUES (?, ?) RETURNING kivo_rowid");
  {
    Transaction tx(QStringLiteral("KIVO"));
    cache.write(QStringLiteral("KIVO"), insert, {1, QStringLiteral("Kept")});
    tx.commit();  // fails while a statement still steps
  }
  {
    Transaction tx(QStringLiteral("KIVO"));
    cache.write(QStringLiteral("KIVO"), insert, {2, QStringLiteral("Dropped")});
    tx.rollback();
  }
  kivo::test::configureSecondWorkstation(QStringLiteral("OTHER"));
  Table other(QStringLiteral("PEOPLE"));
  other.setDatabaseName(QStringLiteral("OTHER"));
  other.open();
  EXPECT_EQ(codes(other), QList<int>({1}));
}

// A read left unfinished on the connection (PostgreSQL's driver receives it row by row) does not
// keep a write from running.
TEST_F(DirectWriteTest, AWriteWhileAReadIsUnfinishedIsStored) {
  for (int code = 1; code <= 40; ++code)
    addPerson(code, QStringLiteral("P%1").arg(code));
  QSqlQuery open(connection(QStringLiteral("KIVO")));
  open.setForwardOnly(true);
  ASSERT_TRUE(open.exec(QStringLiteral("SELECT code FROM people ORDER BY code")));
  ASSERT_TRUE(open.next());
  sql::StatementCache cache;
  const sql::WriteResult written = cache.write(
      QStringLiteral("KIVO"), QStringLiteral("INSERT INTO people (code, name) VALUES (?, ?) RETURNING kivo_rowid"),
      {41, QStringLiteral("Late")});
  EXPECT_TRUE(written.hasRow);
  open.finish();
  EXPECT_EQ(sql::scalar(connection(QStringLiteral("KIVO")), QStringLiteral("SELECT count(*) FROM people")).toInt(), 41);
}

TEST_F(DirectWriteTest, KeptStatementsGoWithTheirConnectionAndAfterASchemaChange) {
  addPerson(1, QStringLiteral("Ann"));
  EXPECT_GT(sql::direct::keptCount(), 0);
  closeConnections(QStringLiteral("KIVO"));
  EXPECT_EQ(sql::direct::keptCount(), 0);
  addPerson(2, QStringLiteral("Bob"));
  EXPECT_GT(sql::direct::keptCount(), 0);
  // The table made again with another column: the kept INSERT is not used on it.
  {
    const ScopedTableDef wider(kivo::db::testing::peopleDef().field(QStringLiteral("Extra"), FieldType::Alpha, 5));
    dropTable(registry().get(QStringLiteral("PEOPLE")));
    createMissingTables(QStringLiteral("KIVO"));
    addPerson(3, QStringLiteral("Cy"));
    Table t(QStringLiteral("PEOPLE"));
    t.open();
    EXPECT_EQ(codes(t), QList<int>({3}));
  }
}

// An edit writes only the columns it changed: a column another writer changed meanwhile without
// counting the row version on keeps that writer's value, and the version is still checked.
struct ChangedCase {
  const char *name;
  const char *edited;     // field set by the edit ("" none)
  const char *outside;    // column changed meanwhile without counting the version ("" none)
  bool otherWorkstation;  // the row saved meanwhile by another workstation (version counted)
  bool conflict;          // the post fails
  const char *nameAfter, *cityAfter;
};

void PrintTo(const ChangedCase &c, std::ostream *os) { *os << c.name; }

class ChangedColumns : public DbTest, public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(ChangedColumns, AreWhatAnUpdateWrites) {
  const ChangedCase &c = GetParam();
  addPerson(1, QStringLiteral("Ann"), QStringLiteral("Avon"));
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), 1));
  const qint64 versionBefore =
      sql::scalar(connection(QStringLiteral("KIVO")), QStringLiteral("SELECT kivo_rowver FROM people WHERE code = 1"))
          .toLongLong();
  ASSERT_TRUE(t.edit());
  if (*c.edited)
    t.field(QLatin1String(c.edited)).setAsString(QStringLiteral("Edited"));
  if (*c.outside)
    Query::execSql(QStringLiteral("KIVO"),
                   QStringLiteral("UPDATE people SET %1 = :v WHERE code = 1").arg(QLatin1String(c.outside)),
                   {{QStringLiteral("v"), QStringLiteral("Outside")}});
  if (c.otherWorkstation) {
    kivo::test::configureSecondWorkstation(QStringLiteral("OTHER"));
    ASSERT_NO_FATAL_FAILURE(kivo::test::saveOnSecondWorkstation(QStringLiteral("OTHER"), QStringLiteral("PEOPLE"), 1,
                                                                QStringLiteral("City"), QStringLiteral("Other")));
  }
  if (c.conflict) {
    try {
      t.post();
      ADD_FAILURE() << "the post overwrote another workstation's save";
    } catch (const DbError &e) {
      EXPECT_EQ(e.kind(), DbErrorKind::Conflict);
    }
    t.cancel();
  } else {
    ASSERT_TRUE(t.post());
    EXPECT_EQ(
        sql::scalar(connection(QStringLiteral("KIVO")), QStringLiteral("SELECT kivo_rowver FROM people WHERE code = 1"))
            .toLongLong(),
        versionBefore + 1);
  }
  Table back(QStringLiteral("PEOPLE"));
  back.open();
  ASSERT_TRUE(back.locate(QStringLiteral("Code"), 1));
  EXPECT_EQ(back.field(QStringLiteral("Name")).asString(), QLatin1String(c.nameAfter));
  EXPECT_EQ(back.field(QStringLiteral("City")).asString(), QLatin1String(c.cityAfter));
  // And the edited row edits again from what it now holds.
  if (!c.conflict) {
    ASSERT_TRUE(t.edit());
    t.field(QStringLiteral("City")).setAsString(QStringLiteral("Second"));
    ASSERT_TRUE(t.post());
    back.refresh();
    ASSERT_TRUE(back.locate(QStringLiteral("Code"), 1));
    EXPECT_EQ(back.field(QStringLiteral("City")).asString(), QStringLiteral("Second"));
    EXPECT_EQ(back.field(QStringLiteral("Name")).asString(), QLatin1String(c.nameAfter));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ChangedColumns,
    ::testing::Values(
        ChangedCase{"NameEdited", "Name", "", false, false, "Edited", "Avon"},
        ChangedCase{"NothingEditedStillCountsTheVersion", "", "", false, false, "Ann", "Avon"},
        ChangedCase{"OutsideChangeOfAnotherColumnKept", "Name", "City", false, false, "Edited", "Outside"},
        ChangedCase{"OutsideChangeOfTheEditedColumnOverwritten", "Name", "Name", false, false, "Edited", "Avon"},
        ChangedCase{"AnotherWorkstationsSaveConflicts", "Name", "", true, true, "Ann", "Other"}),
    [](const ::testing::TestParamInfo<ChangedCase> &row) { return std::string(row.param.name); });

// Many rows each changing another set of columns: past the kept column sets the update names
// every column, and every row holds what was posted.
TEST_F(DirectWriteTest, ManyChangedColumnSetsAreAllStored) {
  const QStringList names{QStringLiteral("Name"), QStringLiteral("City"), QStringLiteral("Notes"),
                          QStringLiteral("Price")};
  const int sets = 1 << names.size();
  for (int row = 0; row < sets; ++row)
    addPerson(row + 1, QStringLiteral("P%1").arg(row), QStringLiteral("C%1").arg(row));
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  for (int row = 0; row < sets; ++row) {
    ASSERT_TRUE(t.locate(QStringLiteral("Code"), row + 1));
    ASSERT_TRUE(t.edit());
    for (int column = 0; column < names.size(); ++column)
      if (row & (1 << column))
        t.field(names[column]).setValue(column == 3 ? QVariant(row * 2.5) : QVariant(QStringLiteral("E%1").arg(row)));
    ASSERT_TRUE(t.post()) << row;
  }
  Table back(QStringLiteral("PEOPLE"));
  back.open();
  for (int row = 0; row < sets; ++row) {
    ASSERT_TRUE(back.locate(QStringLiteral("Code"), row + 1));
    EXPECT_EQ(back.field(QStringLiteral("Name")).asString(),
              row & 1 ? QStringLiteral("E%1").arg(row) : QStringLiteral("P%1").arg(row));
    EXPECT_EQ(back.field(QStringLiteral("City")).asString(),
              row & 2 ? QStringLiteral("E%1").arg(row) : QStringLiteral("C%1").arg(row));
    EXPECT_EQ(back.field(QStringLiteral("Notes")).asString(), row & 4 ? QStringLiteral("E%1").arg(row) : QString());
    EXPECT_EQ(back.field(QStringLiteral("Price")).isNull(), !(row & 8)) << row;
    if (row & 8) {
      EXPECT_DOUBLE_EQ(back.field(QStringLiteral("Price")).asFloat(), row * 2.5);
    }
  }
}

}  // namespace
