// Fresh blank data tables for every test: whatever a test did to the tables, the next call of
// freshDataTables() gives what a new data folder starts with (on PostgreSQL the schema prepared
// once is put back in place, or made anew when its shape changed).
#include "TestDatabase.h"
#include "TestEnv.h"

#include "common/BlankTables.h"
#include "common/schema/Tables.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Schema.h"
#include "db/Sql.h"
#include "db/Table.h"

#include <QSqlRecord>

#include <gtest/gtest.h>

#include <functional>

using namespace kivo;

namespace {

// All a test can see of "KIVO": each table's columns in order and every row with its hidden row
// id and version, then every index with its definition (the schema's own name left out, as a
// schema made anew has another).
std::string kivoState() {
  const QSqlDatabase db = db::connection(schema::kKivoAlias);
  const bool pg = db::engineOf(schema::kKivoAlias) == db::Engine::PostgreSQL;
  QStringList lines;
  QStringList tables = db::liveTableNames(schema::kKivoAlias);
  tables.sort();
  for (const QString &t : std::as_const(tables)) {
    QSqlQuery q = db::sql::run(db, QStringLiteral("SELECT * FROM %1 ORDER BY kivo_rowid").arg(db::Dialect::quote(t)));
    QStringList columns;
    for (int i = 0; i < q.record().count(); ++i)
      columns << q.record().fieldName(i);
    lines << t + QStringLiteral(": ") + columns.join(QLatin1Char(','));
    while (q.next()) {
      QStringList values;
      for (int i = 0; i < columns.size(); ++i) {
        const QVariant v = q.value(i);
        values << (v.isNull()                            ? QStringLiteral("<null>")
                   : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                         : v.toString());
      }
      lines << QStringLiteral("  ") + values.join(QLatin1Char('|'));
    }
  }
  const QString schemaName = pg ? db::sql::scalar(db, QStringLiteral("SELECT current_schema()")).toString() : QString();
  QSqlQuery indexes = db::sql::run(
      db,
      pg ? QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() ORDER BY 1")
         : QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY 1"));
  while (indexes.next()) {
    QString definition = indexes.value(1).toString();
    if (pg)
      definition.replace(db::Dialect::quote(schemaName) + QLatin1Char('.'), QString())
          .replace(schemaName + QLatin1Char('.'), QString());
    lines << QStringLiteral("index ") + indexes.value(0).toString() + QStringLiteral(": ") + definition;
  }
  return lines.join(QLatin1Char('\n')).toStdString();
}

// The row id each of CONTACT and CODEDATA gives its next new row (one appended to each).
std::vector<qint64> nextRowIds() {
  std::vector<qint64> ids;
  for (const QString &table : {QStringLiteral("CONTACT"), QStringLiteral("CODEDATA")}) {
    db::Table t(table);
    t.open();
    EXPECT_TRUE(t.append());
    t.field(QStringLiteral("Code")).setAsInteger(90001);
    EXPECT_TRUE(t.post());
    ids.push_back(db::sql::scalar(
                      db::connection(schema::kKivoAlias),
                      QStringLiteral("SELECT max(kivo_rowid) FROM %1").arg(db::Dialect::quote(t.tableName().toLower())))
                      .toLongLong());
  }
  return ids;
}

void addContact(int code, const QString &surname) {
  db::Table t{QString(schema::kContact)};
  t.open();
  ASSERT_TRUE(t.append());
  t.field(QStringLiteral("Code")).setAsInteger(code);
  t.field(QStringLiteral("Surname")).setAsString(surname);
  ASSERT_TRUE(t.post());
}

void exec(const char *statement) { db::ExecQuery(QString::fromLatin1(statement), schema::kKivoAlias); }

// What a test may do to the tables: rows alone, or the shape of the schema too.
struct TableChange {
  const char *name;
  std::function<void()> apply;
};

const TableChange kChanges[] = {
    {"RowsWrittenAndSettingsChanged",
     [] {
       addContact(1, QStringLiteral("Smith"));
       addContact(2, QStringLiteral("Jones"));
       exec("UPDATE system SET gstrate = 12.5, kivo_rowver = kivo_rowver + 1");
       exec("DELETE FROM codedata WHERE kivo_rowid = (SELECT min(kivo_rowid) FROM codedata)");
     }},
    {"RowsAddedAndTakenAway",
     [] {
       addContact(1, QStringLiteral("Smith"));
       exec("DELETE FROM contact");
     }},
    {"ColumnAdded", [] { exec("ALTER TABLE contact ADD COLUMN probe INTEGER"); }},
    {"IndexAdded", [] { exec("CREATE INDEX probe_idx ON contact (kivo_rowver)"); }},
    {"TableDropped", [] { db::dropTable(db::registry().get(QString(schema::kContact))); }},
    {"TableMade",
     [] {
       db::TableDef probe(QStringLiteral("PROBE"));
       probe.field(QStringLiteral("Code"), db::FieldType::Long).primaryKey({QStringLiteral("Code")});
       db::registry().add(probe);
       db::createTable(probe);
       // Made by this test alone: the blank data folder does not have it.
       db::registry().remove(probe.name());
     }},
    {"TableRebuiltWithRows",
     [] {
       addContact(1, QStringLiteral("Smith"));
       EXPECT_TRUE(db::rebuildTable(schema::kKivoAlias, QString(schema::kContact)).ok);
     }},
};

class FreshDataTablesTest : public ::testing::TestWithParam<TableChange> {};

TEST_P(FreshDataTablesTest, NextCallGivesTheBlankTablesAgain) {
  test::freshDataTables();
  const std::string blank = kivoState();
  ASSERT_NE(blank.find("system: "), std::string::npos);
  const std::vector<qint64> firstIds = nextRowIds();

  GetParam().apply();
  test::freshDataTables();
  EXPECT_EQ(kivoState(), blank);
  EXPECT_EQ(nextRowIds(), firstIds);
  // The descriptions and the workstation's tables are there as prepareDataTables() leaves them.
  for (const db::TableDef &t : schema::registeredTables())
    EXPECT_EQ(db::compareTable(t), QStringList()) << t.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Changes, FreshDataTablesTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<TableChange> &change) {
                           return std::string(change.param.name);
                         });

QString kivoSchema() { return db::aliasConfig(schema::kKivoAlias).schema; }

bool schemaOnServer(const QString &name) {
  return db::sql::scalar(db::connection(schema::kKivoAlias),
                         QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = ?"), {name})
             .toInt() > 0;
}

// On PostgreSQL the prepared schema is kept while only rows change, and replaced (the old one
// dropped at once) when its shape changed.
TEST(FreshDataTablesSchemaTest, KeptWhileOnlyRowsChangeReplacedWhenTheShapeDoes) {
  if (test::engine() != test::Engine::PostgreSQL)
    GTEST_SKIP() << "one schema per call on PostgreSQL only";
  test::freshDataTables();
  addContact(1, QStringLiteral("Smith"));
  const QString first = kivoSchema();
  test::freshDataTables();
  EXPECT_EQ(kivoSchema(), first);

  exec("ALTER TABLE contact ADD COLUMN probe INTEGER");
  test::freshDataTables();
  const QString second = kivoSchema();
  EXPECT_NE(second, first);
  EXPECT_TRUE(schemaOnServer(second));
  EXPECT_FALSE(schemaOnServer(first));
}

}  // namespace
