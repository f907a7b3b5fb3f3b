// Throwaway KIVO/TMP databases per test, cleaned up when the process ends.
#include "TestDatabase.h"

#include "TestEnv.h"

#include "db/Collation.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kivo::test {

namespace {

std::unique_ptr<QTemporaryDir> g_dir;
int g_generation = 0;
QStringList g_schemas;
const QString kAdminConnection = QStringLiteral("kivo-test-admin");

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
      for (const QString &s : std::as_const(g_schemas))
        q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(db::Dialect::quote(s)));
    }
  }
  g_schemas.clear();
}

// Runs from QCoreApplication's destructor, while Qt SQL is still usable.
void cleanUp() {
  db::closeConnections();
  dropSchemas();
  QSqlDatabase::removeDatabase(kAdminConnection);
  g_dir.reset();
}

}  // namespace

QString testDataFolder() {
  if (!g_dir) {
    g_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kivo-test-XXXXXX"));
    qAddPostRoutine(cleanUp);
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
    const QString schema = QStringLiteral("kivo_t%1_%2").arg(QCoreApplication::applicationPid()).arg(g_generation);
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
