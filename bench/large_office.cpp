// Fills the benchmarks' large office (LargeOffice.h) into the data a workstation's kivo.ini names,
// for timing the real program by hand on either engine: the KIVO alias as the program configures
// it (a data folder's SQLite file, or the PostgreSQL database of [Database]), its blank tables made
// when it has none, the category question answered, then the office's rows. On PostgreSQL the
// office is then settled as a server in use has it (a checkpoint, then VACUUM: see bench_screens).
// Not a benchmark: `make bench` runs only the bench_* programs.
//   KIVO_CONFIG_DIR=<root>/config KIVO_DATA_ROOT=<root> build/bench/large_office
#include "LargeOffice.h"

#include "common/BlankTables.h"
#include "common/DataAliases.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "imaging/StandInPictures.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  try {
    kivo::ConfigureDataAliases();
    const QString alias = QStringLiteral("KIVO");
    bool newFolder = false;
    kivo::prepareDataTables(&newFolder);
    if (newFolder)
      kivo::PrepareNewPicturesFolder();
    if (kivo::db::OpenQueryField(QStringLiteral("SELECT count(*) FROM contact"), alias).toLongLong() > 0) {
      std::fprintf(stderr, "the office already has contacts: nothing added\n");
      return 1;
    }
    kivo::db::Query::execSql(alias, QStringLiteral("UPDATE system SET residential = :yes"),
                             {{QStringLiteral("yes"), true}});
    kivo::bench::fillLargeOffice(alias);
    if (kivo::db::engineOf(alias) == kivo::db::Engine::PostgreSQL) {
      QSqlQuery settle(kivo::db::connection(alias));  // no parameters: not prepared
      if (!settle.exec(QStringLiteral("CHECKPOINT")) || !settle.exec(QStringLiteral("VACUUM")))
        std::fprintf(stderr, "the office was not settled: %s\n", qPrintable(settle.lastError().text()));
    }
    kivo::db::closeConnections();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
