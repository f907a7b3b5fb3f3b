// Throwaway databases for tests: "KIVO" on the engine under test, "TMP" always SQLite.
//
//   class MyTest : public ::testing::Test {
//     void SetUp() override { kivo::test::freshDatabases(); kivo::db::registry().add(myTableDef()); }
//   };
//
// freshDatabases() gives every call empty databases: SQLite files in a temporary folder of this
// process; on PostgreSQL (KIVO_TEST_ENGINE=postgres, under scripts/with-postgres.sh) a schema of
// its own per process and call on the throwaway server, so test processes run in parallel. All
// of it is removed when the test process ends. Tables are not created: register your
// descriptions and call kivo::db::createMissingTables("KIVO") (or createTable) yourself, or take
// freshDataTables() for the blank data folder's tables.
#pragma once

#include "db/Connection.h"

#include <QString>

#include <ostream>

namespace kivo::test {

// (Re)configures "KIVO", "TMP" and "KivoTransfer" on empty databases; returns the KIVO config.
db::AliasConfig freshDatabases();
// The same with the tables a new data folder starts with: what freshDatabases() and then
// prepareDataTables() give, for a test that needs the whole blank data folder. On PostgreSQL the
// schema the first call of the process prepared is handed to the later calls too, put back first
// to what it held then: the rows of every table the last case wrote (every row of it, as the
// copy taken then has them) and the sequences' positions. When a case changed the shape of the
// schema (made, dropped, altered or rebuilt a table or an index) the next call makes a new one.
// On SQLite the files the first call prepared are copied for each later call.
db::AliasConfig freshDataTables();
// The temporary folder holding this process's SQLite files and the KivoTransfer folder.
QString testDataFolder();
// Configures `alias` as a second, independent connection to the current KIVO data: another
// workstation in tests of concurrent use.
void configureSecondWorkstation(const QString &alias);
// On that second workstation, sets one field of the row of `table` with that Code and saves it:
// the change a test's own pending edit must not overwrite. Call it in ASSERT_NO_FATAL_FAILURE.
void saveOnSecondWorkstation(const QString &alias, const QString &table, int code, const QString &field,
                             const QString &value);
// How a row was changed behind a dataset that had read it: another workstation saved it through
// the program (its version moves on), or a tool beside the program (sqlite3, psql) wrote it by
// plain SQL (its version stays, so nothing tells a dataset of it).
enum class ChangedElsewhere { OnAnotherWorkstation, ByATool };
// "OnAnotherWorkstation", "ByATool": a parameterised case's name.
const char *changedElsewhereName(ChangedElsewhere how);
inline void PrintTo(ChangedElsewhere how, std::ostream *os) { *os << changedElsewhereName(how); }
// Sets one field of the one row of `table` (the office's SYSTEM row, say) that way on
// `alias`, a second workstation of configureSecondWorkstation. Call it in ASSERT_NO_FATAL_FAILURE.
void setOnlyRowElsewhere(ChangedElsewhere how, const QString &alias, const QString &table, const QString &field,
                         const QVariant &value);

}  // namespace kivo::test
