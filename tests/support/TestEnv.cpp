// The test environment read from the variables CTest and scripts/with-postgres.sh set.
#include "TestEnv.h"

#include <QtGlobal>

namespace kivo::test {

// Compares the whole value, ignoring case: "Postgres" selects PostgreSQL, while unset, empty or
// other text such as "postgresql" falls to SQLite.
Engine engine() {
  return qEnvironmentVariable("KIVO_TEST_ENGINE").compare(QLatin1String("postgres"), Qt::CaseInsensitive) == 0
             ? Engine::PostgreSQL
             : Engine::SQLite;
}

QString engineName() { return engine() == Engine::PostgreSQL ? QStringLiteral("postgres") : QStringLiteral("sqlite"); }

PgServer pgServer() {
  PgServer s;
  // The default replaces only an unset variable; one set to empty stays empty.
  s.host = qEnvironmentVariable("KIVO_TEST_PGHOST", QStringLiteral("127.0.0.1"));
  s.port = qEnvironmentVariableIntValue("KIVO_TEST_PGPORT");
  // An unset or non-numeric port reads as 0, so both become 5432.
  if (s.port == 0)
    s.port = 5432;
  s.user = qEnvironmentVariable("KIVO_TEST_PGUSER", QStringLiteral("kivo"));
  s.database = qEnvironmentVariable("KIVO_TEST_PGDATABASE", QStringLiteral("postgres"));
  return s;
}

// Gives a null string when the variable is unset.
QString testDataDir() { return qEnvironmentVariable("KIVO_TEST_DATA"); }

}  // namespace kivo::test
