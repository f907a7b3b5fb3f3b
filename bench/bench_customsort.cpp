// The listings' custom sort order from their open homes, on both engines: 20,000 listings and
// 1,000,000 activities (one in five an open home, dates from 200 days back to 50 ahead).
//
// CustomSortFromOpenHomes: CalculateCustomSortFromOpenHomes (one transaction, every listing
// written from a cleared order) against one raw UPDATE with a correlated sub-select computing the
// same day numbers in the engine (target: within 3x). Both start from a cleared order and end
// with the same sum of CustomSort, checked.
#include "BenchDb.h"

#include "data/listings/CustomSortOrder.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QDate>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace kivo;

namespace {

constexpr int kListings = 20000;
constexpr int kActivities = 1000000;
constexpr int kRowsPerInsert = 100;
const QDate kToday = QDate::currentDate();

std::optional<db::Engine> g_engine;

// "KIVO" on a fresh database of the engine with the listings and their activities.
void useEngine(db::Engine e) {
  if (g_engine == e)
    return;
  bench::freshKivoDatabase(e);
  const QString alias = QStringLiteral("KIVO");
  const db::Dialect &d = db::dialectOf(alias);
  if (e == db::Engine::SQLite)  // the seeding touches every index page; keep them in memory
    db::sql::run(db::connection(alias), QStringLiteral("PRAGMA cache_size = -400000"));
  db::sql::run(db::connection(alias),
               QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO listings (code) SELECT i FROM n"),
               {kListings});
  QString insert = QStringLiteral("INSERT INTO activity (sys_no, code, listing, typeid, date_, time_) VALUES ");
  for (int r = 0; r < kRowsPerInsert; ++r)
    insert += (r ? QStringLiteral(", ") : QString()) + QStringLiteral("(1, ?, ?, ?, ?, ?)");
  db::sql::StatementCache statements(1);
  QVariantList values;
  values.reserve(kRowsPerInsert * 5);
  const int perListing = kActivities / kListings;
  std::optional<db::Transaction> tx;
  for (int i = 1; i <= kActivities; ++i) {
    if (!tx)
      tx.emplace(alias);
    // Listing by listing (as a year of an office's work is spread), each with a spread of types,
    // days and quarter hours.
    const int listing = (i - 1) / perListing + 1;
    const bool openHome = i % 5 == 0;
    const QDate day = kToday.addDays((i * 31) % 251 - 200);
    const QTime time(8 + (i * 13) % 10, 15 * (i % 4));
    values << i << listing << (openHome ? QStringLiteral("O") : QStringLiteral("N"))
           << d.toStorage(db::FieldType::Date, day) << d.toStorage(db::FieldType::Time, time);
    if (i % kRowsPerInsert == 0) {
      statements.exec(alias, insert, values, QStringLiteral("ACTIVITY"));
      values.clear();
    }
    if (i % 50000 == 0) {
      tx->commit();
      tx.reset();
    }
  }
  statements.clear();
  if (tx)
    tx->commit();
  if (e == db::Engine::PostgreSQL)
    db::sql::run(db::connection(alias), QStringLiteral("ANALYZE"));
  g_engine = e;
}

// The same order in one statement, the day number worked out by the engine.
void rawCustomSort(db::Engine e) {
  const QString sqlite = QStringLiteral(
      "UPDATE listings SET customsort = COALESCE((SELECT julianday(a.date_) - 2415018.5 + "
      "(julianday('2000-01-01 ' || a.time_) - julianday('2000-01-01')) FROM activity a "
      "WHERE a.listing = listings.code AND a.typeid = 'O' AND a.date_ >= ? ORDER BY a.date_, a.time_ LIMIT 1), "
      "100000000)");
  const QString postgres = QStringLiteral(
      "UPDATE listings SET customsort = COALESCE((SELECT (a.date_ - DATE '1899-12-30') + "
      "EXTRACT(EPOCH FROM a.time_) / 86400.0 FROM activity a "
      "WHERE a.listing = listings.code AND a.typeid = 'O' AND a.date_ >= CAST(? AS DATE) "
      "ORDER BY a.date_, a.time_ LIMIT 1), 100000000)");
  const QString alias = QStringLiteral("KIVO");
  db::sql::run(db::connection(alias), e == db::Engine::SQLite ? sqlite : postgres,
               {db::dialectOf(alias).toStorage(db::FieldType::Date, kToday)});
}

double customSortSum() {
  return db::OpenQueryField(QStringLiteral("SELECT SUM(customsort) FROM listings"), QStringLiteral("KIVO")).toDouble();
}

double timed(const std::function<void()> &work) {
  ClearCustomSortOrder();
  QElapsedTimer t;
  t.start();
  work();
  return t.nsecsElapsed() / 1e9;
}

void BM_CustomSort(benchmark::State &state) {
  const db::Engine e = bench::engineArg(state);
  useEngine(e);
  double layer = 1e30, raw = 1e30, layerSum = 0, rawSum = 0;
  for (auto _ : state) {
    layer = std::min(layer, timed([] { CalculateCustomSortFromOpenHomes(kToday); }));
    layerSum = customSortSum();
    raw = std::min(raw, timed([e] { rawCustomSort(e); }));
    rawSum = customSortSum();
  }
  // Same order both ways (the engine's time arithmetic rounds in the last places).
  if (std::abs(layerSum - rawSum) > 1e-3 * kListings)
    state.SkipWithError("the layer and the raw statement gave different orders");
  state.counters["layer_ms"] = layer * 1000;
  state.counters["raw_ms"] = raw * 1000;
  state.counters["ratio"] = raw > 0 ? layer / raw : 0;
  state.counters["target_ratio"] = 3;
}

void registerAll() { bench::registerPerEngine("CustomSortFromOpenHomes", BM_CustomSort, bench::engineRuns(3)); }

}  // namespace

int main(int argc, char **argv) { return bench::runBenchMain(argc, argv, registerAll); }
