// Start-up to the main menu (the whole start-up sequence and the main menu's first show: login,
// salesperson choice, reminders) on a large office's data against an empty data folder, on SQLite
// and on PostgreSQL. Target: the large data within 1.2x of the empty one ("x_empty").
//
// The large data: 100,000 contacts (20 of them salespeople), 20,000 listings, 200,000 sales and
// 1,000,000 activities. Generated once per run on PostgreSQL; for SQLite kept in the cache folder
// (~/.cache/kivo-bench/) and copied for each run, as generating it takes a while.
#include "BenchDb.h"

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

constexpr int kContacts = 100000;
constexpr int kSalespeople = 20;
constexpr int kListings = 20000;
constexpr int kSales = 200000;
constexpr int kActivities = 1000000;

// Rows made by the engine from a counter: no value is pasted into the text, the counts are bound.
// Both engines read "INSERT ... WITH RECURSIVE ... SELECT"; only the date arithmetic differs.
void generate(const QString &alias, const QString &table, const QString &columns, const QString &values, int count) {
  kivo::db::Query::execSql(alias,
                           QStringLiteral("INSERT INTO %1 (%2) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                          "FROM n WHERE i < :count) SELECT %3 FROM n")
                               .arg(table, columns, values),
                           {{QStringLiteral("count"), count}});
}

QString dateExpr(kivo::db::Engine engine, const QString &days) {
  return engine == kivo::db::Engine::SQLite ? QStringLiteral("date('2015-01-01', '+' || (%1) || ' days')").arg(days)
                                            : QStringLiteral("DATE '2015-01-01' + (%1)").arg(days);
}

void fillLargeOffice(const QString &alias) {
  const kivo::db::Engine engine = kivo::db::engineOf(alias);
  QElapsedTimer t;
  t.start();
  kivo::db::Transaction tx(alias);
  generate(alias, QStringLiteral("contact"), QStringLiteral("code, linkcode, surname, tit_init, status, sper, street"),
           QStringLiteral("i, 'C' || i, 'Surname' || (i % 5000), 'J', CASE WHEN i <= %1 THEN 'SP' WHEN i % 3 = 0 "
                          "THEN 'V' ELSE 'B' END, 'C' || (1 + i % %1), (i % 400) || ' Kauri Road'")
               .arg(kSalespeople),
           kContacts);
  generate(alias, QStringLiteral("listings"), QStringLiteral("code, ref, property, vendor, status, listby, listdate"),
           QStringLiteral("i, 'L' || i, i, %1 + i, 'A', 'C' || (1 + i % %2), %3")
               .arg(kSalespeople)
               .arg(kSalespeople)
               .arg(dateExpr(engine, QStringLiteral("i % 3000"))),
           kListings);
  generate(alias, QStringLiteral("sales"), QStringLiteral("code, ref, property, vendor, buyer, saledate, saleprice"),
           QStringLiteral("i, 'L' || (1 + i % %1), 1 + i % %1, 100 + i % 90000, 200 + i % 90000, %2, 400000 + i")
               .arg(kListings)
               .arg(dateExpr(engine, QStringLiteral("i % 4000"))),
           kSales);
  generate(alias, QStringLiteral("activity"),
           QStringLiteral("sys_no, code, contact, listing, typeid, date_, description, completed"),
           QStringLiteral("1, i, 1 + i % %1, 1 + i % %2, 'PH', %3, 'Rang about the listing', CASE WHEN i % 50 = 0 "
                          "THEN 'N' ELSE 'Y' END")
               .arg(kContacts)
               .arg(kListings)
               .arg(dateExpr(engine, QStringLiteral("i % 4000"))),
           kActivities);
  tx.commit();
  if (engine == kivo::db::Engine::PostgreSQL) {
    QSqlQuery analyze(kivo::db::connection(alias));  // no parameters: not prepared
    analyze.exec(QStringLiteral("ANALYZE"));
  }
  std::fprintf(stderr, "large data generated on %s in %.1f s\n",
               engine == kivo::db::Engine::SQLite ? "SQLite" : "PostgreSQL", t.elapsed() / 1000.0);
}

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
    fillLargeOffice(alias);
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
  static QString cacheFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/kivo-bench/startup-large-v%1.sqlite").arg(kivo::schema::kSchemaVersion);
  }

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
  for (auto _ : state) {
    state.PauseTiming();
    const double e = startOnce(empty);
    state.ResumeTiming();
    const double l = startOnce(large);
    if (e < 0 || l < 0) {
      state.SkipWithError("start-up failed");
      break;
    }
    emptyMs.push_back(e);
    largeMs.push_back(l);
  }
  state.counters["empty_ms"] = median(emptyMs);
  state.counters["large_ms"] = median(largeMs);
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
