// Start-up to the main menu (the whole start-up sequence and the main menu's first show: login,
// salesperson choice, reminders) on a large office's data against an empty data folder, on SQLite
// and on PostgreSQL. Target: the large data within 1.2x of the empty one ("x_empty"); beside
// it, the statements the large office's start ran ("large_statements").
//
// The large data: the benchmarks' large office (LargeOffice.h). Generated once per run on
// PostgreSQL; for SQLite kept in the cache folder (~/.cache/kivo-bench/) and copied for each run,
// as generating it takes a while.
#include "BenchDb.h"
#include "LargeOffice.h"

#include "common/BlankTables.h"
#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/schema/Tables.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/StatementCount.h"
#include "db/Transaction.h"
#include "documents/DocumentsInstall.h"
#include "imaging/StandInPictures.h"
#include "shell/SingleInstance.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// The plan of the salesperson choice's read as the dataset layer issues it (the salespeople in
// link-code order, a window at a time): it must seek the status in CONTACT's Status_LinkCode index,
// not walk every contact. EXPLAIN cannot be prepared with parameters on PostgreSQL, so the two
// constants stand in the text here; the program binds them.
void printSalespersonPlan(const QString &alias) {
  const bool sqlite = kivo::db::engineOf(alias) == kivo::db::Engine::SQLite;
  QSqlQuery q(kivo::db::connection(alias));
  const QString select = QStringLiteral(
      "SELECT * FROM contact WHERE (status = 'SP') ORDER BY linkcode ASC NULLS FIRST, kivo_rowid ASC NULLS FIRST "
      "LIMIT 100");
  if (!q.exec((sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) + select)) {
    std::fprintf(stderr, "EXPLAIN failed: %s\n", qPrintable(q.lastError().text()));
    return;
  }
  std::fprintf(stderr, "salesperson choice plan on %s:\n", sqlite ? "SQLite" : "PostgreSQL");
  while (q.next())
    std::fprintf(stderr, "  %s\n", qPrintable(q.value(sqlite ? 3 : 0).toString()));
}

// A data folder as a first start leaves it, with the office's answer to the category question.
void prepareFolder(const QString &alias, bool large) {
  kivo::prepareDataTables();
  kivo::PrepareNewPicturesFolder();  // the stand-in photo, as a first start leaves it
  kivo::db::Query::execSql(alias, QStringLiteral("UPDATE system SET residential = :yes"),
                           {{QStringLiteral("yes"), true}});
  if (large)
    kivo::bench::fillLargeOffice(alias);
  printSalespersonPlan(alias);
  kivo::db::closeConnections();
}

struct Office {
  kivo::db::AliasConfig kivo;
  kivo::db::AliasConfig tmp;
};

class Offices {
public:
  Offices() {
    qputenv("KIVO_CONFIG_DIR", m_dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("KIVO_DATA_ROOT", m_dir.path().toUtf8());
    kivo::resetKivoIni();
    kivo::kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("DataDir"), m_dir.filePath("data/"));
    kivo::kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("TmpDir"), m_dir.filePath("tmp/"));
  }

  const Office &get(kivo::db::Engine engine, bool large) {
    const int key = int(engine) * 2 + (large ? 1 : 0);
    auto it = m_offices.find(key);
    if (it != m_offices.end())
      return it->second;
    Office o;
    const QString name =
        QStringLiteral("%1%2").arg(engine == kivo::db::Engine::SQLite ? "sqlite" : "pg", large ? "_large" : "_empty");
    o.tmp = kivo::db::AliasConfig::sqlite(m_dir.filePath(name + QStringLiteral("_tmp.db")));
    kivo::db::configureAlias(QStringLiteral("TMP"), o.tmp);
    if (engine == kivo::db::Engine::SQLite) {
      o.kivo = kivo::db::AliasConfig::sqlite(m_dir.filePath(name + QStringLiteral(".db")));
      const QString cached = cacheFile();
      if (large && QFile::exists(cached)) {
        QFile::copy(cached, o.kivo.sqliteFile);
        QFile(o.kivo.sqliteFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        kivo::db::configureAlias(QStringLiteral("KIVO"), o.kivo);
        prepareFolder(QStringLiteral("KIVO"), false);  // the TMP tables
      } else {
        kivo::db::configureAlias(QStringLiteral("KIVO"), o.kivo);
        prepareFolder(QStringLiteral("KIVO"), large);
        if (large) {
          QDir().mkpath(QFileInfo(cached).absolutePath());
          QFile::copy(o.kivo.sqliteFile, cached);
        }
      }
    } else {
      auto &dbs = m_pg[key];
      dbs = std::make_unique<kivo::bench::BenchDatabases>(name);
      o.kivo = dbs->configure(QStringLiteral("KIVO"), engine);
      prepareFolder(QStringLiteral("KIVO"), large);
    }
    return m_offices.emplace(key, o).first->second;
  }

private:
  // Keyed by the schema version: data made for older descriptions is made again.
  static QString cacheFile() { return kivo::bench::largeOfficeCacheFile(); }

  QTemporaryDir m_dir;
  std::map<int, Office> m_offices;
  std::map<int, std::unique_ptr<kivo::bench::BenchDatabases>> m_pg;
};

// Made on first use, freed before the application object goes (its databases need it).
std::unique_ptr<Offices> g_offices;
Offices &offices() {
  if (!g_offices)
    g_offices = std::make_unique<Offices>();
  return *g_offices;
}

// One start of the program on `office`: fresh connections, the start-up sequence, the main menu's
// first show; then everything freed again. Returns the milliseconds up to the shown main menu, or
// a negative value when the start failed.
double startOnce(const Office &office) {
  kivo::db::closeConnections();
  QElapsedTimer t;
  t.start();
  double ms = -1;
  {
    kivo::TStartup startup;
    startup.SingleInstanceCheck = false;
    startup.ConfigureAliases = [&office] {
      kivo::db::configureAlias(QStringLiteral("KIVO"), office.kivo);
      kivo::db::configureAlias(QStringLiteral("TMP"), office.tmp);
    };
    if (startup.Run() == kivo::TStartup::Outcome::Ready) {
      if (QWidget *menu = kivo::startupMainForm())
        menu->show();
      QApplication::processEvents();
      ms = t.nsecsElapsed() / 1e6;
      if (QWidget *menu = kivo::startupMainForm())
        menu->hide();
    }
  }
  kivo::Free_dmKivoGlobal();
  kivo::FreeCodeFunc();
  kivo::FreeUserPermission();
  QApplication::processEvents();
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The empty and the large office started in turns, so that the load of a shared machine weighs on
// both alike; the time is the large office's, the counters the medians and their ratio.
void BM_StartToMainMenu(benchmark::State &state) {
  const auto engine = static_cast<kivo::db::Engine>(state.range(0));
  if (engine == kivo::db::Engine::PostgreSQL && !kivo::bench::postgresAvailable()) {
    state.SkipWithError("no PostgreSQL server (run under scripts/with-postgres.sh)");
    return;
  }
  const Office empty = offices().get(engine, false);
  const Office large = offices().get(engine, true);
  startOnce(empty);  // the first start of the process loads what later ones find ready
  std::vector<double> emptyMs, largeMs;
  qint64 statements = 0;  // of the large office's last start
  for (auto _ : state) {
    state.PauseTiming();
    const double e = startOnce(empty);
    state.ResumeTiming();
    const qint64 ran = kivo::db::statementCount().run;
    const double l = startOnce(large);
    statements = kivo::db::statementCount().run - ran;
    if (e < 0 || l < 0) {
      state.SkipWithError("start-up failed");
      break;
    }
    emptyMs.push_back(e);
    largeMs.push_back(l);
  }
  state.counters["empty_ms"] = median(emptyMs);
  state.counters["large_ms"] = median(largeMs);
  // Statements the dataset layer ran (on PostgreSQL a bound one not kept is three round trips).
  state.counters["large_statements"] = double(statements);
  if (median(emptyMs) > 0)
    state.counters["x_empty"] = median(largeMs) / median(emptyMs);
}

BENCHMARK(BM_StartToMainMenu)
    ->ArgNames({"engine"})
    ->Arg(int(kivo::db::Engine::SQLite))
    ->Arg(int(kivo::db::Engine::PostgreSQL))
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kivo::documents::install();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  g_offices.reset();
  return 0;
}
