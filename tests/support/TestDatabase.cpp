// Throwaway KIVO/TMP databases per test, cleaned up when the test ends.
#include "TestDatabase.h"

#include "TestEnv.h"

#include "db/Collation.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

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
      QSqlQuery q(db);
      for (const QString &s : std::as_const(g_schemas)) {
        if (!q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(db::Dialect::quote(s))))
          qWarning("Test schema %s not dropped: %s", qPrintable(s), qPrintable(q.lastError().text()));
      }
    }
  }
  g_schemas.clear();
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

db::AliasConfig freshDatabases() {
  const QString folder = testDataFolder();
  ++g_generation;
  db::closeConnections();
  const QString sub = folder + QStringLiteral("/run%1").arg(g_generation);
  QDir().mkpath(sub + QStringLiteral("/TransferData"));

  db::AliasConfig kivo;
  if (engine() == Engine::PostgreSQL) {
    // The previous call's schema goes at once, so a long test run does not pile them up.
    QSqlDatabase admin = adminConnection();
    dropSchemas();
    const QString schema = schemaPrefix() + QString::number(g_generation);
    QSqlQuery q(admin);
    if (!q.exec(QStringLiteral("CREATE SCHEMA %1").arg(db::Dialect::quote(schema))))
      throw db::DbError(db::DbErrorKind::General, q.lastError().text());
    // The text collation made now, in a transaction of its own: making a collation locks the
    // server's collation catalog until the transaction ends, so made by the first table of a test
    // that makes its tables in one transaction, it would hold back every other test making its
    // tables meanwhile.
    if (!q.exec(QStringLiteral("CREATE COLLATION %1.%2 (provider = icu, locale = 'und')")
                    .arg(db::Dialect::quote(schema), db::Dialect::quote(QString::fromLatin1(db::textCollationName)))))
      throw db::DbError(db::DbErrorKind::General, q.lastError().text());
    g_schemas << schema;
    const PgServer s = pgServer();
    kivo = db::AliasConfig::postgres(s.host, s.port, s.database, s.user);
    kivo.schema = schema;
    kivo.folder = sub;
  } else {
    kivo = db::AliasConfig::sqlite(sub + QStringLiteral("/kivo.sqlite"));
  }
  db::configureAlias(QStringLiteral("KIVO"), kivo);
  db::configureAlias(QStringLiteral("TMP"), db::AliasConfig::sqlite(sub + QStringLiteral("/tmp.sqlite")));
  db::configureAlias(QStringLiteral("KivoTransfer"),
                     db::AliasConfig::plainFolder(sub + QStringLiteral("/TransferData")));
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

}  // namespace kivo::test
