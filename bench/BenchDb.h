// Throwaway databases for the benchmarks: SQLite in a temporary folder, PostgreSQL in a schema of
// its own on the server that scripts/with-postgres.sh names in KIVO_TEST_PG* (when set). Also what
// every benchmark over them shares: one registration per engine and the main().
#pragma once

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "db/Connection.h"
#include "db/Dialect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kivo::bench {

// The process's resident memory now (VmRSS of /proc/self/status), in kB; 0 where it cannot be read.
inline long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stol(line.substr(6));
  return 0;
}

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

// ---- What the benchmarks over these databases share

// The run's databases while runBenchMain runs them (null before and after).
inline BenchDatabases *&currentDatabases() {
  static BenchDatabases *current = nullptr;
  return current;
}
inline BenchDatabases &databases() {
  if (!currentDatabases())
    throw std::logic_error("the benchmark databases are made by runBenchMain");
  return *currentDatabases();
}

// Where a benchmark over the data modules starts: "kivo.ini" read again, every connection closed,
// "KIVO" on a fresh database of the engine holding the program's blank tables, "TMP" on SQLite.
inline void freshKivoDatabase(db::Engine engine) {
  resetKivoIni();
  db::closeConnections();
  databases().configure(QStringLiteral("KIVO"), engine);
  databases().configure(QStringLiteral("TMP"), db::Engine::SQLite);
  prepareDataTables();
}

// The engine of a benchmark registered by registerPerEngine: its first argument, 0 for SQLite and
// 1 for PostgreSQL.
inline db::Engine engineArg(const benchmark::State &state) {
  return state.range(0) == 0 ? db::Engine::SQLite : db::Engine::PostgreSQL;
}

// The best of three runs of `work`, in seconds.
inline double bestOf3(const std::function<void()> &work) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer t;
    t.start();
    work();
    best = std::min(best, t.nsecsElapsed() / 1e9);
  }
  return best;
}

// How a benchmark registered per engine is set up: its arguments (the engine, 0 or 1, first, as
// engineArg reads it), iterations and units.
using Configure = std::function<void(benchmark::internal::Benchmark *, int engine)>;

// The usual set-up: the engine as the only argument and `iterations` runs, timed in milliseconds
// of real time.
inline Configure engineRuns(int iterations) {
  return [iterations](benchmark::internal::Benchmark *b, int engine) {
    b->Arg(engine)->Iterations(iterations)->Unit(benchmark::kMillisecond)->UseRealTime();
  };
}

struct PerEngine {
  std::string name;
  void (*fn)(benchmark::State &);
  Configure configure;
};

// Registers every benchmark as "<name>/sqlite", then, when a PostgreSQL server is set, every one
// again as "<name>/postgres": they run in that order, so each engine's database is filled once.
inline void registerPerEngine(const std::vector<PerEngine> &benches) {
  for (int engine = 0; engine < (postgresAvailable() ? 2 : 1); ++engine) {
    for (const PerEngine &bench : benches)
      bench.configure(
          benchmark::RegisterBenchmark((bench.name + (engine == 0 ? "/sqlite" : "/postgres")).c_str(), bench.fn),
          engine);
  }
}
inline void registerPerEngine(const std::string &name, void (*fn)(benchmark::State &), const Configure &configure) {
  registerPerEngine({{name, fn, configure}});
}

namespace detail {
template <class Application>
int runBenchMainWith(int argc, char **argv, void (*registerAll)(), void (*cleanup)()) {
  Application app(argc, argv);
  QTemporaryDir config;
  qputenv("KIVO_CONFIG_DIR", config.path().toUtf8());
  BenchDatabases dbs;
  currentDatabases() = &dbs;
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (cleanup)
    cleanup();
  currentDatabases() = nullptr;
  return 0;
}
}  // namespace detail

// The main() of a benchmark over these databases: the application object, the databases
// (databases()), a configuration folder of its own in KIVO_CONFIG_DIR so "kivo.ini" starts empty
// and the user's is never touched, then `registerAll`, the run, and `cleanup` (the data modules
// freed, figures printed) while the databases are still there. A benchmark of windows takes
// runWidgetBenchMain (BenchWidgets.h) instead.
inline int runBenchMain(int argc, char **argv, void (*registerAll)(), void (*cleanup)() = nullptr) {
  return detail::runBenchMainWith<QCoreApplication>(argc, argv, registerAll, cleanup);
}

}  // namespace kivo::bench
