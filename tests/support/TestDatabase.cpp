// Throwaway KIVO/TMP databases per test, cleaned up when the test ends.
#include "TestDatabase.h"

#include "TestEnv.h"

#include "common/BlankTables.h"

#include "db/Collation.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kivo::test {

namespace {

std::unique_ptr<QTemporaryDir> g_dir;
bool g_postRoutine = false;
int g_generation = 0;
QStringList g_schemas;
const QString kAdminConnection = QStringLiteral("kivo-test-admin");

// Test schemas are named for this process and a random token: a process id comes round again
// while the server still holds the schemas of an earlier process that ended without dropping its
// own (killed at a timeout, or crashed).
QString schemaPrefix() {
  static const QString prefix = QStringLiteral("kivo_t%1_%2_")
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
  return prefix;
}

QSqlDatabase adminConnection() {
  if (QSqlDatabase::contains(kAdminConnection))
    return QSqlDatabase::database(kAdminConnection);
  const PgServer s = pgServer();
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kAdminConnection);
  db.setHostName(s.host);
  db.setPort(s.port);
  db.setDatabaseName(s.database);
  db.setUserName(s.user);
  db.setConnectOptions(QStringLiteral("connect_timeout=10"));
  if (!db.open())
    throw db::DbError(db::DbErrorKind::Connection,
                      QStringLiteral("Cannot reach the test PostgreSQL server (run under scripts/with-postgres.sh): ") +
                          db.lastError().text());
  return db;
}

void dropSchemas() {
  if (g_schemas.isEmpty())
    return;
  {
    QSqlDatabase db = QSqlDatabase::database(kAdminConnection, false);
    if (db.isOpen()) {
      QStringList names;
      for (const QString &s : std::as_const(g_schemas))
        names << db::Dialect::quote(s);
      // One statement for them all: a round trip each adds up over a run.
      QSqlQuery q(db);
      if (!q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(names.join(QStringLiteral(", ")))))
        qWarning("Test schemas %s not dropped: %s", qPrintable(g_schemas.join(QStringLiteral(", "))),
                 qPrintable(q.lastError().text()));
    }
  }
  g_schemas.clear();
}

// freshDataTables() on PostgreSQL: the schema that prepareDataTables() filled for the first case
// of this process is handed to the next cases too, put back each time to what it held then.
// Making some 150 tables with their indexes and dropping them again costs half a second a case;
// putting back the few tables a case wrote costs a few round trips. A case that changed the shape
// of the schema (a table made, dropped, altered or rebuilt, an index replaced) gets a new one.
struct PreparedSchema {
  struct Sequence {
    QString name;
    QString table;  // the table whose column owns it; empty when none does
    qint64 value = 0;
    bool called = false;
  };
  QString name;
  QString rows;        // a schema of its own with a copy of each filled table's rows
  QString shape;       // digest of everything the catalog says of the schema (shapeOf)
  QStringList tables;  // every table, by its stored name
  QStringList filled;  // those that held rows
  QList<Sequence> sequences;
};
std::optional<PreparedSchema> g_prepared;

// freshDataTables() on SQLite: the files prepareDataTables() filled for the first case of this
// process ("KIVO" and "TMP"), copied for each later case instead of made table by table again.
std::unique_ptr<QTemporaryDir> g_preparedFiles;

QString qualified(const QString &schema, const QString &name) {
  return db::Dialect::quote(schema) + QLatin1Char('.') + db::Dialect::quote(name);
}

QString textLiteral(QString text) {
  return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QSqlQuery runAdmin(const QString &statement, const QVariantList &values = {}) {
  QSqlQuery q(adminConnection());
  bool ok = false;
  if (values.isEmpty()) {
    // Without bound values the statement goes as it is, so several can share a round trip.
    ok = q.exec(statement);
  } else {
    ok = q.prepare(statement);
    for (const QVariant &v : values)
      q.addBindValue(v);
    ok = ok && q.exec();
  }
  if (!ok)
    throw db::DbError(db::DbErrorKind::General, q.lastError().text());
  return q;
}

// A digest of what the catalog holds for the schema: its relations, columns (dropped ones too,
// which shift a row's layout), defaults, indexes, constraints, triggers, rules, policies,
// sequences' settings and owners, comments, routines, types and collations, with their owners
// and rights. Rows and the sequences' positions are left out: those are put back.
QString shapeOf(const QString &schema) {
  QSqlQuery q = runAdmin(QStringLiteral(R"(
WITH ns AS (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = ?),
rel AS (SELECT c.* FROM pg_catalog.pg_class c JOIN ns ON c.relnamespace = ns.oid)
SELECT md5(coalesce(string_agg(line, E'\n' ORDER BY line), '')) FROM (
  SELECT concat_ws(' ', 'schema', n.nspowner, n.nspacl) AS line FROM pg_catalog.pg_namespace n JOIN ns ON n.oid = ns.oid
  UNION ALL SELECT concat_ws(' ', 'relation', relname, relkind, relpersistence, relowner, relacl, reloptions, relam,
                             relrowsecurity, relforcerowsecurity, relreplident, relispartition) FROM rel
  UNION ALL SELECT concat_ws(' ', 'column', r.relname, a.attnum, a.attname, format_type(a.atttypid, a.atttypmod),
                             a.attnotnull, a.attisdropped, a.attidentity, a.attgenerated, a.attcollation,
                             a.attstattarget, a.attstorage, a.attacl, a.attoptions, pg_get_expr(d.adbin, d.adrelid))
    FROM rel r JOIN pg_catalog.pg_attribute a ON a.attrelid = r.oid AND a.attnum > 0
    LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
  UNION ALL SELECT concat_ws(' ', 'index', pg_get_indexdef(i.indexrelid), i.indisclustered, i.indisvalid,
                             i.indisreplident) FROM pg_catalog.pg_index i JOIN rel r ON r.oid = i.indexrelid
  UNION ALL SELECT concat_ws(' ', 'constraint', r.relname, c.conname, pg_get_constraintdef(c.oid))
    FROM pg_catalog.pg_constraint c JOIN ns ON c.connamespace = ns.oid LEFT JOIN pg_catalog.pg_class r ON r.oid = c.conrelid
  UNION ALL SELECT concat_ws(' ', 'trigger', pg_get_triggerdef(t.oid), t.tgenabled)
    FROM pg_catalog.pg_trigger t JOIN rel r ON r.oid = t.tgrelid WHERE NOT t.tgisinternal
  UNION ALL SELECT concat_ws(' ', 'rule', r.relname, w.rulename, pg_get_ruledef(w.oid))
    FROM pg_catalog.pg_rewrite w JOIN rel r ON r.oid = w.ev_class
  UNION ALL SELECT concat_ws(' ', 'policy', r.relname, p.polname, p.polcmd, p.polpermissive, p.polroles,
                             pg_get_expr(p.polqual, p.polrelid), pg_get_expr(p.polwithcheck, p.polrelid))
    FROM pg_catalog.pg_policy p JOIN rel r ON r.oid = p.polrelid
  UNION ALL SELECT concat_ws(' ', 'sequence', r.relname, s.seqtypid, s.seqstart, s.seqincrement, s.seqmax, s.seqmin,
                             s.seqcache, s.seqcycle) FROM pg_catalog.pg_sequence s JOIN rel r ON r.oid = s.seqrelid
  UNION ALL SELECT concat_ws(' ', 'depends', r.relname, t.relname, d.refobjsubid, d.deptype)
    FROM pg_catalog.pg_depend d JOIN rel r ON r.oid = d.objid AND d.classid = 'pg_catalog.pg_class'::regclass
    JOIN pg_catalog.pg_class t ON t.oid = d.refobjid AND d.refclassid = 'pg_catalog.pg_class'::regclass
  UNION ALL SELECT concat_ws(' ', 'comment', r.relname, d.objsubid, d.description)
    FROM pg_catalog.pg_description d JOIN rel r ON r.oid = d.objoid AND d.classoid = 'pg_catalog.pg_class'::regclass
  UNION ALL SELECT concat_ws(' ', 'inherits', r.relname, p.relname)
    FROM pg_catalog.pg_inherits h JOIN rel r ON r.oid = h.inhrelid JOIN pg_catalog.pg_class p ON p.oid = h.inhparent
  UNION ALL SELECT concat_ws(' ', 'statistics', x.stxname, x.stxkeys, x.stxkind)
    FROM pg_catalog.pg_statistic_ext x JOIN ns ON x.stxnamespace = ns.oid
  UNION ALL SELECT concat_ws(' ', 'routine', p.oid::regprocedure, p.prokind, p.proowner, p.proacl, md5(p.prosrc))
    FROM pg_catalog.pg_proc p JOIN ns ON p.pronamespace = ns.oid
  UNION ALL SELECT concat_ws(' ', 'type', t.typname, t.typtype, t.typowner, t.typacl)
    FROM pg_catalog.pg_type t JOIN ns ON t.typnamespace = ns.oid
  UNION ALL SELECT concat_ws(' ', 'collation', c.oid, c.collname, c.collprovider, c.collisdeterministic, c.collcollate,
                             c.collctype, c.colliculocale) FROM pg_catalog.pg_collation c JOIN ns ON c.collnamespace = ns.oid
  UNION ALL SELECT concat_ws(' ', 'operator', o.oid::regoperator) FROM pg_catalog.pg_operator o JOIN ns ON o.oprnamespace = ns.oid
) lines)"),
                         {schema});
  q.next();
  return q.value(0).toString();
}

// Records what prepareDataTables() left in `schema`: its shape, the rows of each filled table
// (copied to a schema beside it) and where each sequence stands.
PreparedSchema recordPrepared(const QString &schema) {
  PreparedSchema p;
  p.name = schema;
  p.rows = schema + QStringLiteral("_rows");
  QSqlQuery q =
      runAdmin(QStringLiteral("SELECT c.relname, c.relkind, coalesce(t.relname, '') FROM pg_catalog.pg_class c "
                              "LEFT JOIN pg_catalog.pg_depend d ON d.objid = c.oid AND d.classid = "
                              "'pg_catalog.pg_class'::regclass AND d.refclassid = 'pg_catalog.pg_class'::regclass "
                              "AND d.deptype = 'a' AND c.relkind = 'S' "
                              "LEFT JOIN pg_catalog.pg_class t ON t.oid = d.refobjid "
                              "WHERE c.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = ?) "
                              "AND c.relkind IN ('r', 'p', 'S') ORDER BY c.relname"),
               {schema});
  while (q.next()) {
    if (q.value(1).toString() == QLatin1String("S"))
      p.sequences << PreparedSchema::Sequence{q.value(0).toString(), q.value(2).toString()};
    else
      p.tables << q.value(0).toString();
  }
  // One statement reads every table's row count and every sequence's position.
  QStringList reads;
  for (const QString &t : std::as_const(p.tables))
    reads << QStringLiteral("SELECT %1, (SELECT count(*) FROM %2), false").arg(textLiteral(t), qualified(schema, t));
  for (const PreparedSchema::Sequence &s : std::as_const(p.sequences))
    reads << QStringLiteral("SELECT %1, last_value, is_called FROM %2")
                 .arg(textLiteral(s.name), qualified(schema, s.name));
  if (!reads.isEmpty()) {
    QSqlQuery r = runAdmin(reads.join(QStringLiteral(" UNION ALL ")));
    for (int row = 0; r.next(); ++row) {
      if (row < p.tables.size()) {
        if (r.value(1).toLongLong() > 0)
          p.filled << r.value(0).toString();
      } else {
        PreparedSchema::Sequence &s = p.sequences[row - p.tables.size()];
        s.value = r.value(1).toLongLong();
        s.called = r.value(2).toBool();
      }
    }
  }
  QStringList copy{QStringLiteral("CREATE SCHEMA %1").arg(db::Dialect::quote(p.rows))};
  for (const QString &t : std::as_const(p.filled))
    copy << QStringLiteral("CREATE TABLE %1 AS SELECT * FROM %2").arg(qualified(p.rows, t), qualified(schema, t));
  g_schemas << p.rows;  // dropped with the schema should anything below fail
  runAdmin(copy.join(QStringLiteral("; ")));
  g_schemas.removeAll(p.rows);
  p.shape = shapeOf(schema);
  return p;
}

// Puts the prepared schema back to what recordPrepared() found; false when its shape changed
// (or it could not be done), so the caller makes a new one. A connection still holding a lock on
// one of its tables (a test's thread not ended) fails it after a wait rather than hanging.
bool resetPreparedNow(const PreparedSchema &p);

bool resetPrepared(const PreparedSchema &p) {
  bool done = false;
  try {
    runAdmin(QStringLiteral("SET lock_timeout = '10s'"));
    done = resetPreparedNow(p);
  } catch (const db::DbError &e) {
    qWarning("Prepared test schema %s not put back, making a new one: %s", qPrintable(p.name), qPrintable(e.message()));
  }
  QSqlQuery(adminConnection()).exec(QStringLiteral("RESET lock_timeout"));
  return done;
}

bool resetPreparedNow(const PreparedSchema &p) {
  if (shapeOf(p.name) != p.shape)
    return false;
  // Which tables a case wrote: those that held no rows and hold some now, those whose rows
  // differ from the copy, and those whose sequence moved (rows added and taken away again).
  QStringList checks;
  for (const QString &t : std::as_const(p.tables)) {
    if (p.filled.contains(t))
      checks << QStringLiteral(
                    "SELECT %1 WHERE (SELECT array_agg(x::text ORDER BY x::text) FROM %2 x) IS DISTINCT "
                    "FROM (SELECT array_agg(x::text ORDER BY x::text) FROM %3 x)")
                    .arg(textLiteral(t), qualified(p.name, t), qualified(p.rows, t));
    else
      checks << QStringLiteral("SELECT %1 WHERE EXISTS (SELECT 1 FROM %2)").arg(textLiteral(t), qualified(p.name, t));
  }
  for (const PreparedSchema::Sequence &s : std::as_const(p.sequences))
    checks << QStringLiteral("SELECT %1 FROM %2 WHERE (last_value, is_called) IS DISTINCT FROM (%3::bigint, %4)")
                  .arg(textLiteral(QStringLiteral("S:") + s.name), qualified(p.name, s.name))
                  .arg(s.value)
                  .arg(s.called ? QStringLiteral("true") : QStringLiteral("false"));
  QStringList dirty;
  QStringList movedSequences;
  if (!checks.isEmpty()) {
    QSqlQuery q = runAdmin(checks.join(QStringLiteral(" UNION ALL ")));
    while (q.next()) {
      const QString name = q.value(0).toString();
      if (name.startsWith(QLatin1String("S:")))
        movedSequences << name.mid(2);
      else
        dirty << name;
    }
  }
  for (const PreparedSchema::Sequence &s : std::as_const(p.sequences))
    if (movedSequences.contains(s.name) && !s.table.isEmpty() && !dirty.contains(s.table))
      dirty << s.table;
  if (dirty.isEmpty() && movedSequences.isEmpty())
    return true;
  // One round trip, one transaction: the written tables emptied (new, empty storage, as a new
  // table has), their first rows copied back and their sequences set where they stood.
  QStringList batch;
  QStringList truncated;
  for (const QString &t : std::as_const(dirty))
    truncated << qualified(p.name, t);
  if (!truncated.isEmpty())
    batch << QStringLiteral("TRUNCATE ") + truncated.join(QStringLiteral(", "));
  for (const QString &t : std::as_const(dirty))
    if (p.filled.contains(t))
      batch << QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(qualified(p.name, t), qualified(p.rows, t));
  QStringList positions;
  for (const PreparedSchema::Sequence &s : std::as_const(p.sequences))
    if (movedSequences.contains(s.name) || dirty.contains(s.table))
      positions << QStringLiteral("setval(%1, %2, %3)")
                       .arg(textLiteral(qualified(p.name, s.name)))
                       .arg(s.value)
                       .arg(s.called ? QStringLiteral("true") : QStringLiteral("false"));
  if (!positions.isEmpty())
    batch << QStringLiteral("SELECT ") + positions.join(QStringLiteral(", "));
  runAdmin(batch.join(QStringLiteral("; ")));
  return true;
}

// The prepared schema and its copy of rows go with the next drop.
void forgetPrepared() {
  g_preparedFiles.reset();
  if (!g_prepared)
    return;
  g_schemas << g_prepared->name << g_prepared->rows;
  g_prepared.reset();
}

// What a test made here goes when it ends: its connections, schemas and folder.
void endOfTest() {
  db::closeConnections();
  dropSchemas();
  g_dir.reset();
}

// At the end of the process too, from QCoreApplication's destructor while Qt SQL is still usable
// (for databases made outside a test, e.g. by a global test environment).
void cleanUp() {
  forgetPrepared();
  endOfTest();
  QSqlDatabase::removeDatabase(kAdminConnection);
}

// Test cases share a process (CTest runs an executable's cases in shards), so each gets what a
// process of its own would: an empty temporary folder, its own databases, and the table
// descriptions as they were before it (a test may register its own).
class TestIsolation : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &) override { m_registry = db::registry(); }
  void OnTestEnd(const ::testing::TestInfo &) override {
    endOfTest();
    db::registry() = m_registry;
  }
  // The schema freshDataTables() kept for the next case goes once the last case has run.
  void OnTestProgramEnd(const ::testing::UnitTest &) override {
    forgetPrepared();
    endOfTest();
  }
  db::SchemaRegistry m_registry;
};

[[maybe_unused]] const bool g_isolationListening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestIsolation);
  return true;
}();

}  // namespace

QString testDataFolder() {
  if (!g_dir) {
    g_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kivo-test-XXXXXX"));
    if (!g_postRoutine) {
      qAddPostRoutine(cleanUp);
      g_postRoutine = true;
    }
  }
  return g_dir->path();
}

namespace {

// A new folder for this call's SQLite files and transfers; the open connections closed.
QString newRunFolder() {
  const QString folder = testDataFolder();
  ++g_generation;
  db::closeConnections();
  const QString sub = folder + QStringLiteral("/run%1").arg(g_generation);
  QDir().mkpath(sub + QStringLiteral("/TransferData"));
  return sub;
}

db::AliasConfig postgresConfig(const QString &schema, const QString &folder) {
  const PgServer s = pgServer();
  db::AliasConfig kivo = db::AliasConfig::postgres(s.host, s.port, s.database, s.user);
  kivo.schema = schema;
  kivo.folder = folder;
  return kivo;
}

db::AliasConfig configureAliases(const db::AliasConfig &kivo, const QString &folder) {
  db::configureAlias(QStringLiteral("KIVO"), kivo);
  db::configureAlias(QStringLiteral("TMP"), db::AliasConfig::sqlite(folder + QStringLiteral("/tmp.sqlite")));
  db::configureAlias(QStringLiteral("KivoTransfer"),
                     db::AliasConfig::plainFolder(folder + QStringLiteral("/TransferData")));
  return kivo;
}

}  // namespace

namespace {

const QString kPreparedFiles[] = {QStringLiteral("kivo.sqlite"), QStringLiteral("tmp.sqlite")};

// Copies the files of "KIVO" and "TMP" just prepared, for the next cases to start from. The
// connections are closed first, which writes everything back into the files themselves; if
// anything is still open the files are not kept, and each case prepares its own as before.
void keepPreparedFiles() {
  db::closeConnections();
  const QString sub = QFileInfo(db::aliasConfig(QStringLiteral("KIVO")).sqliteFile).absolutePath();
  auto kept = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kivo-prepared-XXXXXX"));
  for (const QString &file : kPreparedFiles) {
    const QString from = sub + QLatin1Char('/') + file;
    if (QFileInfo::exists(from + QStringLiteral("-wal")) || QFileInfo::exists(from + QStringLiteral("-shm")) ||
        !QFile::copy(from, kept->filePath(file)))
      return;
  }
  g_preparedFiles = std::move(kept);
}

}  // namespace

db::AliasConfig freshDatabases() {
  const QString sub = newRunFolder();
  if (engine() != Engine::PostgreSQL)
    return configureAliases(db::AliasConfig::sqlite(sub + QStringLiteral("/kivo.sqlite")), sub);
  // The previous call's schema goes at once, so a long test run does not pile them up.
  adminConnection();
  dropSchemas();
  const QString schema = schemaPrefix() + QString::number(g_generation);
  // The schema and its text collation in one round trip, a short transaction of their own:
  // making a collation locks the server's collation catalog until the transaction ends, so made
  // by the first table of a test that makes its tables in one transaction, it would hold back
  // every other test making its tables meanwhile.
  runAdmin(QStringLiteral("CREATE SCHEMA %1; CREATE COLLATION %1.%2 (provider = icu, locale = 'und')")
               .arg(db::Dialect::quote(schema), db::Dialect::quote(QString::fromLatin1(db::textCollationName))));
  g_schemas << schema;
  return configureAliases(postgresConfig(schema, sub), sub);
}

db::AliasConfig freshDataTables() {
  if (engine() != Engine::PostgreSQL) {
    if (g_preparedFiles) {
      const QString sub = newRunFolder();
      for (const QString &file : kPreparedFiles) {
        if (!QFile::copy(g_preparedFiles->filePath(file), sub + QLatin1Char('/') + file))
          throw db::DbError(db::DbErrorKind::General, QStringLiteral("Cannot copy the prepared %1").arg(file));
      }
      const db::AliasConfig kivo = configureAliases(db::AliasConfig::sqlite(sub + QStringLiteral("/kivo.sqlite")), sub);
      // The descriptions registered; every table is in the copied files already.
      prepareDataTables();
      return kivo;
    }
    const db::AliasConfig kivo = freshDatabases();
    prepareDataTables();
    keepPreparedFiles();
    return kivo;
  }
  if (g_prepared) {
    const QString sub = newRunFolder();
    if (resetPrepared(*g_prepared)) {
      const db::AliasConfig kivo = configureAliases(postgresConfig(g_prepared->name, sub), sub);
      // The descriptions registered and the workstation's own tables made; "KIVO" has every
      // table already, so nothing is made or changed there.
      prepareDataTables();
      return kivo;
    }
    forgetPrepared();
  }
  const db::AliasConfig kivo = freshDatabases();
  prepareDataTables();
  g_schemas.removeAll(kivo.schema);  // kept when the case ends, for the next
  try {
    g_prepared = recordPrepared(kivo.schema);
  } catch (...) {
    g_schemas << kivo.schema;
    throw;
  }
  return kivo;
}

void configureSecondWorkstation(const QString &alias) {
  db::configureAlias(alias, db::aliasConfig(QStringLiteral("KIVO")));
}

void saveOnSecondWorkstation(const QString &alias, const QString &table, int code, const QString &field,
                             const QString &value) {
  db::Table theirs(table);
  theirs.setDatabaseName(alias);
  theirs.open();
  ASSERT_TRUE(theirs.locate(QStringLiteral("Code"), code));
  ASSERT_TRUE(theirs.edit());
  theirs.field(field).setAsString(value);
  ASSERT_TRUE(theirs.post());
}

const char *changedElsewhereName(ChangedElsewhere how) {
  return how == ChangedElsewhere::ByATool ? "ByATool" : "OnAnotherWorkstation";
}

void setOnlyRowElsewhere(ChangedElsewhere how, const QString &alias, const QString &table, const QString &field,
                         const QVariant &value) {
  db::Table theirs(table);
  theirs.setDatabaseName(alias);
  theirs.open();
  ASSERT_TRUE(theirs.first());
  if (how == ChangedElsewhere::OnAnotherWorkstation) {
    ASSERT_TRUE(theirs.edit());
    theirs.field(field).setValue(value);
    ASSERT_TRUE(theirs.post());
    return;
  }
  const QVariant stored = db::dialectOf(alias).toStorage(theirs.field(field).type(), value);
  theirs.close();
  QSqlQuery q(db::connection(alias));
  q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE kivo_rowid = (SELECT min(kivo_rowid) FROM %1)")
                .arg(db::Dialect::quote(table.toLower()), db::Dialect::quote(field.toLower())));
  q.addBindValue(stored);
  ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  ASSERT_EQ(q.numRowsAffected(), 1);
}

}  // namespace kivo::test
