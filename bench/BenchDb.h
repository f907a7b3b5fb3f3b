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

// One database per engine for the whole run; removed at exit. A benchmark that needs several
// PostgreSQL databases at once gives each instance a tag of its own.
class BenchDatabases {
public:
  explicit BenchDatabases(const QString &tag = QString())
      : m_dir(QDir::tempPath() + QStringLiteral("/kivo-bench-XXXXXX")), m_tag(tag) {}
  ~BenchDatabases() {
    db::closeConnections();
    if (!m_schema.isEmpty()) {
      {
        QSqlDatabase admin = QSqlDatabase::database(adminName(), false);
        QSqlQuery q(admin);
        q.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(db::Dialect::quote(m_schema)));
        admin.close();
      }
      QSqlDatabase::removeDatabase(adminName());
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
        if (!m_tag.isEmpty())
          m_schema += QLatin1Char('_') + m_tag;
        const db::AliasConfig pg = postgresConfig(QString());
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), adminName());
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
  QString adminName() const { return QStringLiteral("bench-admin") + m_tag; }

  QTemporaryDir m_dir;
  QString m_tag;
  QString m_schema;
};

}  // namespace kivo::bench
