// A snapshot is one SQLite file holding every row with its row id and version, the record-code
// counters and the schema version, on both engines; a failed one leaves no file.
#include "DbFixture.h"

#include "TestEnv.h"

#include "db/BDESupport.h"
#include "db/Snapshot.h"
#include "db/Sql.h"
#include "db/Table.h"

#include <QDate>
#include <QFile>
#include <QSqlQuery>

using namespace kivo::db;
using namespace kivo::db::testing;

namespace {

// One line per row, its parts joined by slashes, in row-id order so a test can index the result.
// The price goes through a double so that 12.5 reads the same however it is stored, and the date
// is cut to its first ten characters, which drops a time part if there is one.
QStringList snapshotRows(const QString &alias) {
  QSqlQuery q =
      sql::run(connection(alias), QStringLiteral("SELECT kivo_rowid, kivo_rowver, code, name, price, born FROM people "
                                                 "ORDER BY kivo_rowid"));
  QStringList out;
  while (q.next())
    out << QStringLiteral("%1/%2/%3/%4/%5/%6")
               .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                    QString::number(q.value(4).toDouble()), q.value(5).toString().left(10));
  return out;
}

class SnapshotTest : public DbTest {};

TEST_F(SnapshotTest, OneFileWithEveryRowTheCountersAndTheVersion) {
  for (int i = 1; i <= 3; ++i)
    addPerson(i, QStringLiteral("Name%1").arg(i));
  // Row 2 gets values that differ from a fresh row's, so a copy that renumbered versions or lost a
  // column would show. The statement goes round the table layer, so the date has to be put into
  // the engine's storage form here.
  sql::run(connection(QStringLiteral("KIVO")),
           QStringLiteral("UPDATE people SET kivo_rowver = 3, price = 12.5, born = ? WHERE code = 2"),
           {dialectOf(QStringLiteral("KIVO")).toStorage(FieldType::Date, QDate(1970, 5, 17))});
  // Codes 1 to 3 are taken, so the next one is 4; handing it out also leaves 4 as the counter's
  // last code, which the snapshot is checked for below.
  EXPECT_EQ(GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("People"), QStringLiteral("Code")), 4);
  setSchemaVersion(QStringLiteral("KIVO"), 7);
  // The dates as the layer reads them from the live table, kept to compare with the same read of
  // the snapshot.
  QStringList live;
  {
    Table t(QStringLiteral("PEOPLE"));
    t.open();
    for (t.first(); !t.eof(); t.next())
      live << t.field(QStringLiteral("Born")).asString();
  }
  const QString file = kivo::test::testDataFolder() + QStringLiteral("/kivo.snapshot");
  takeSnapshot(QStringLiteral("KIVO"), file);
  ASSERT_TRUE(QFile::exists(file));
  // Neither a partial file nor a write-ahead log may stay beside it: the one file has to be
  // complete by itself.
  EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));
  EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));

  const QString check = QStringLiteral("SNAPCHECK");
  // The snapshot is opened as a SQLite alias of its own, whichever engine KIVO runs on.
  configureAlias(check, AliasConfig::sqlite(file));
  const QStringList rows = snapshotRows(check);
  ASSERT_EQ(rows.size(), 3);
  // Row id 2, version 3, code 2, then the name, price and date set above.
  EXPECT_TRUE(rows[1].startsWith(QStringLiteral("2/3/2/Name2/12.5/1970-05-17"))) << rows[1].toStdString();
  EXPECT_EQ(
      sql::scalar(connection(check), QStringLiteral("SELECT lastcode FROM kivocounters WHERE tablename = 'PEOPLE'"))
          .toInt(),
      4);
  EXPECT_EQ(schemaVersion(check), 7);
  // Read through the layer as the other engine's rows were written: the same values.
  registry().add(peopleDef(check));
  {
    Table t(QStringLiteral("PEOPLE"));
    t.open();
    QStringList copied;
    for (t.first(); !t.eof(); t.next())
      copied << t.field(QStringLiteral("Born")).asString();
    EXPECT_EQ(copied, live);
  }
  // The usual description goes back before the alias is removed, so PEOPLE is not left pointing at
  // an alias that is gone.
  registry().add(peopleDef());
  removeAlias(check);
}

TEST_F(SnapshotTest, LoadKeepsTheRowsOfATableTheSnapshotLacks) {
  addPerson(1, QStringLiteral("One"));
  addPerson(2, QStringLiteral("Two"));
  const QString file = kivo::test::testDataFolder() + QStringLiteral("/kivo.snapshot");
  takeSnapshot(QStringLiteral("KIVO"), file);
  // A table the backup did not hold (a later version added it), with rows of its own.
  TableDef extras(QStringLiteral("EXTRAS"));
  extras.field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Label"), FieldType::Alpha, 20)
      .primaryKey({QStringLiteral("Code")});
  ScopedTableDef extrasDef(extras);
  createMissingTables(QStringLiteral("KIVO"));
  for (int i = 1; i <= 3; ++i)
    sql::run(connection(QStringLiteral("KIVO")), QStringLiteral("INSERT INTO extras (code, label) VALUES (?, ?)"),
             {i, QStringLiteral("Extra %1").arg(i)});
  // Added after the snapshot, so the load has to take it away again: the count goes from 3 back to
  // 2.
  addPerson(3, QStringLiteral("Three"));

  loadSnapshot(QStringLiteral("KIVO"), file);
  // The snapshot's tables are as they were, the other one as it is.
  EXPECT_EQ(sql::scalar(connection(QStringLiteral("KIVO")), QStringLiteral("SELECT count(*) FROM people")).toInt(), 2);
  QSqlQuery q =
      sql::run(connection(QStringLiteral("KIVO")), QStringLiteral("SELECT code, label FROM extras ORDER BY code"));
  QStringList rows;
  while (q.next())
    rows << q.value(0).toString() + QLatin1Char('/') + q.value(1).toString();
  EXPECT_EQ(rows, (QStringList{QStringLiteral("1/Extra 1"), QStringLiteral("2/Extra 2"), QStringLiteral("3/Extra 3")}));
  // Still a table of its description: a row goes in through the layer.
  Table t(QStringLiteral("EXTRAS"));
  t.open();
  t.append();
  t.field(QStringLiteral("Code")).setAsInteger(4);
  t.field(QStringLiteral("Label")).setAsString(QStringLiteral("After"));
  EXPECT_TRUE(t.post());
}

TEST_F(SnapshotTest, FailureLeavesNoFile) {
  addPerson(1, QStringLiteral("One"));
  // The folders are not there, so the snapshot cannot create its file.
  const QString file = kivo::test::testDataFolder() + QStringLiteral("/missing/folder/kivo.snapshot");
  EXPECT_THROW(takeSnapshot(QStringLiteral("KIVO"), file), DbError);
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));
}

}  // namespace
