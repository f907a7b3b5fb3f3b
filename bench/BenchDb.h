// Throwaway databases for the benchmarks: SQLite in a temporary folder, PostgreSQL in a schema of
// its own on the server that scripts/with-postgres.sh names in KIVO_TEST_PG* (when set).
#pragma once

#include "db/Connection.h"
#include "db/Dialect.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace kivo::bench {

inline bool postgresAvailable() { return !qEnvironmentVariableIsEmpty("KIVO_TEST_PGHOST"); }

inline db::AliasConfig postgresConfig(const QString &schema) {
  const int port = qEnvironmentVariableIntValue("KIVO_TEST_PGPORT");
  db::AliasConfig c =
      db::AliasConfig::postgres(qEnvironmentVariable("KIVO_TEST_PGHOST"), port ? port : 5432,
                                qEnvironmentVariable("KIVO_TEST_PGDATABASE", QStringLiteral("postgres")),
                                qEnvironmentVariable("KIVO_TEST_PGUSER", QStringLiteral("kivo")));
  c.schema = schema;
  return c;
}

// One database per engine for the whole run; removed at exit.
class BenchDatabases {
public:
  BenchDatabases() : m_dir(QDir::tempPath() + QStringLiteral("/kivo-bench-XXXXXX")) {}
  ~BenchDatabases() {
    db::closeConnections();
    if (!m_schema.isEmpty()) {
      {
        QSqlDatabase admin = QSqlDatabase::database(QStringLiteral("bench-admin"), false);
        QSqlQuery q(admin);
        q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(db::Dialect::quote(m_schema)));
        admin.close();
      }
      QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
    }
  }

  // Configures `alias` on a fresh database of that engine and returns its configuration.
  db::AliasConfig configure(const QString &alias, db::Engine engine) {
    db::AliasConfig c;
    if (engine == db::Engine::SQLite) {
      c = db::AliasConfig::sqlite(m_dir.path() + QLatin1Char('/') + alias.toLower() + QStringLiteral(".sqlite"));
    } else {
      if (m_schema.isEmpty()) {
        m_schema = QStringLiteral("kivo_bench_%1").arg(QCoreApplication::applicationPid());
        const db::AliasConfig pg = postgresConfig(QString());
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
        admin.setHostName(pg.host);
        admin.setPort(pg.port);
        admin.setDatabaseName(pg.database);
        admin.setUserName(pg.user);
        QSqlQuery q(admin);
        if (!admin.open() || !q.exec(QStringLiteral("CREATE SCHEMA %1").arg(db::Dialect::quote(m_schema))))
          throw std::runtime_error("cannot prepare the PostgreSQL schema");
      }
      c = postgresConfig(m_schema);
    }
    db::configureAlias(alias, c);
    return c;
  }

private:
  QTemporaryDir m_dir;
  QString m_schema;
};

}  // namespace kivo::bench
