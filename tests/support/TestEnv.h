// What a test needs to know of its surroundings: the database engine under test and the
// throwaway PostgreSQL server that `make test` started.
#pragma once

#include <QString>

namespace kivo::test {

enum class Engine { SQLite, PostgreSQL };

// From KIVO_TEST_ENGINE ("sqlite", the default, or "postgres").
Engine engine();
QString engineName();

// Connection of the throwaway server (KIVO_TEST_PGHOST, KIVO_TEST_PGPORT, KIVO_TEST_PGUSER,
// KIVO_TEST_PGDATABASE); host is a socket folder or a loopback address.
struct PgServer {
  QString host;
  int port = 5432;
  QString user;
  QString database;
};
PgServer pgServer();

// Folder of checked-in test data of the running test executable (KIVO_TEST_DATA).
QString testDataDir();

}  // namespace kivo::test
