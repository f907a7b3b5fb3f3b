// "Lookup Sale" over 100,000 sales on each engine: reading the in-memory list as the form does on
// every show, against the raw engine running the same query and reading every value (target:
// within 2x), and the locate run per keystroke in "Locate" on the sorted street column (target:
// under 30 ms a keystroke, the slowest keystroke counted, a text matching nothing included).
// Also shown: a show once a column is chosen (read, sorted by the layer, keys taken) and the sort
// alone, which have no target.
#include "BenchDb.h"

#include "common/schema/Tables.h"
#include "data/SaleRules.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace kivo::db;

namespace {

constexpr int kSales = 100000;
// What the user types into "Locate", one keystroke at a time: a street near the end of the
// sorted list in mixed case, then a text no street starts with (the whole list is looked at).
const QStringList kKeystrokes{
    "t", "to", "tot", "tota", "totar", "totara", "totara s", "totara street 9", "TOTARA STREET 99", "zz", "zzz"};

kivo::bench::BenchDatabases *g_dbs = nullptr;

Engine engineArg(const benchmark::State &state) { return state.range(0) == 0 ? Engine::SQLite : Engine::PostgreSQL; }

QString streetOf(QRandomGenerator &rng) {
  static const char *stems[] = {"Kauri Road", "Rimu Crescent", "Totara Street", "Main Street", "Victoria Avenue",
                                "Apple Lane", "Ngata Place",   "Harbour View",  "Beach Road",  "Queen Street"};
  return QStringLiteral("%1 %2").arg(QLatin1String(stems[rng.bounded(10)])).arg(rng.bounded(1000));
}

void fill() {
  QSqlDatabase db = connection(QStringLiteral("KIVO"));
  for (const char *table : {"sales", "property"})
    sql::run(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
  createTable(registry().get(QStringLiteral("PROPERTY")));
  createTable(registry().get(QStringLiteral("SALES")));
  QRandomGenerator rng(11);
  db.transaction();
  QSqlQuery prop(db), sale(db);
  prop.prepare(QStringLiteral("INSERT INTO property (code, st_no, street, suburb) VALUES (?, ?, ?, ?)"));
  sale.prepare(
      QStringLiteral("INSERT INTO sales (code, property, ref, saledate, saleprice, listdate, listprice, soldby) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
  for (int i = 1; i <= kSales; ++i) {
    // Property codes run apart from sale codes, as they do in an office.
    const int property = 500000 + i;
    for (const QVariant &v :
         QVariantList{property, QString::number(1 + i % 300), streetOf(rng), QStringLiteral("Hamilton")})
      prop.addBindValue(v);
    if (!prop.exec())
      throw DbError(DbErrorKind::General, QStringLiteral("cannot fill PROPERTY"));
    const QDate sold = QDate(2000, 1, 1).addDays(i % 9000);
    for (const QVariant &v :
         QVariantList{i, property, QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0')), sold.toString(Qt::ISODate),
                      200000 + int(rng.bounded(900000)), sold.addDays(-40).toString(Qt::ISODate),
                      210000 + int(rng.bounded(900000)), i % 2 ? QStringLiteral("KH") : QStringLiteral("JB")})
      sale.addBindValue(v);
    if (!sale.exec())
      throw DbError(DbErrorKind::General, QStringLiteral("cannot fill SALES"));
  }
  db.commit();
  if (engineOf(QStringLiteral("KIVO")) == Engine::PostgreSQL)
    sql::run(db, QStringLiteral("ANALYZE"));
}

// Points "KIVO" at the engine's database, filled once.
void prepare(Engine e) {
  static std::map<Engine, AliasConfig> configs;
  kivo::schema::registerTables();
  auto it = configs.find(e);
  if (it != configs.end()) {
    configureAlias(QStringLiteral("KIVO"), it->second);
    return;
  }
  configs[e] = g_dbs->configure(QStringLiteral("KIVO"), e);
  fill();
}

double bestOf3(const std::function<void()> &work) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer t;
    t.start();
    work();
    best = std::min(best, t.nsecsElapsed() / 1e9);
  }
  return best;
}

// The raw engine: the same statement, every value of every row read once.
int rawRead() {
  QSqlQuery q(connection(QStringLiteral("KIVO")));
  q.setForwardOnly(true);
  if (!q.exec(kivo::SaleLookupSql()))
    throw DbError(DbErrorKind::General, QStringLiteral("raw query failed"));
  int rows = 0;
  while (q.next()) {
    for (int c = 0; c < 9; ++c)
      benchmark::DoNotOptimize(q.value(c));
    ++rows;
  }
  return rows;
}

void BM_LookupSaleLoad(benchmark::State &state) {
  prepare(engineArg(state));
  double layer = 0, raw = 0;
  int rows = 0;
  for (auto _ : state) {
    kivo::TSaleLookupList lookup;
    raw = bestOf3([&] { rows = rawRead(); });
    layer = bestOf3([&] { lookup.Read(); });
    if (lookup.List().recordCount() != rows || rows != kSales)
      state.SkipWithError("the list and the raw query disagree");
  }
  // A show after the user sorted by a column: the list read and sorted again, the keys taken.
  kivo::TSaleLookupList sorted;
  sorted.Read();
  sorted.SortBy(QStringLiteral("Street"));
  const double sortedRead = bestOf3([&] { sorted.Read(); });
  state.counters["sorted_read_ms"] = sortedRead * 1000;
  state.counters["layer_ms"] = layer * 1000;
  state.counters["raw_ms"] = raw * 1000;
  state.counters["ratio"] = raw > 0 ? layer / raw : 0;
  state.counters["sales"] = rows;
}

void BM_LookupSaleLocate(benchmark::State &state) {
  prepare(engineArg(state));
  kivo::TSaleLookupList lookup;
  lookup.Read();
  QElapsedTimer sortTimer;
  sortTimer.start();
  lookup.SortBy(QStringLiteral("Street"));
  const double sortMs = sortTimer.nsecsElapsed() / 1e6;
  double slowest = 0, total = 0;
  int keystrokes = 0, found = 0;
  for (auto _ : state) {
    for (const QString &text : kKeystrokes) {
      QElapsedTimer t;
      t.start();
      found += lookup.Locate(text) ? 1 : 0;
      const double ms = t.nsecsElapsed() / 1e6;
      slowest = std::max(slowest, ms);
      total += ms;
      ++keystrokes;
    }
  }
  state.counters["slowest_keystroke_ms"] = slowest;
  state.counters["mean_keystroke_ms"] = keystrokes ? total / keystrokes : 0;
  state.counters["slowest_vs_30ms"] = slowest / 30.0;
  state.counters["sort_by_street_ms"] = sortMs;
  state.counters["found"] = found;
}

void registerAll() {
  QList<int> engines{0};
  if (kivo::bench::postgresAvailable())
    engines << 1;
  for (int e : engines) {
    const char *suffix = e == 0 ? "/sqlite" : "/postgres";
    benchmark::RegisterBenchmark((std::string("LookupSaleLoad100k") + suffix).c_str(), BM_LookupSaleLoad)
        ->Arg(e)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("LookupSaleLocateKeystrokes") + suffix).c_str(), BM_LookupSaleLocate)
        ->Arg(e)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  kivo::bench::BenchDatabases dbs;
  g_dbs = &dbs;
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_dbs = nullptr;
  return 0;
}
