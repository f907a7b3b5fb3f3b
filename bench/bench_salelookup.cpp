// "Lookup Sale" over 100,000 sales on each engine: opening the list as the form does on every show
// (a window of rows and the count), against the raw engine running the whole statement and reading
// every value, and the locate run per keystroke in "Locate" on the sorted street column (target:
// under 30 ms a keystroke, the slowest keystroke counted, a text matching nothing included).
// Also shown: a show once a column is chosen (that order read again and held, and the first
// window) and the change of order alone, which have no target.
#include "BenchDb.h"

#include "common/schema/Tables.h"
#include "data/listings/SaleRules.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <QDate>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

using namespace kivo::db;

namespace {

constexpr int kSales = 100000;
// What the user types into "Locate", one keystroke at a time: a street near the end of the
// sorted list in mixed case, then a text no street starts with (the whole list is looked at).
const QStringList kKeystrokes{
    "t", "to", "tot", "tota", "totar", "totara", "totara s", "totara street 9", "TOTARA STREET 99", "zz", "zzz"};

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
  configs[e] = kivo::bench::databases().configure(QStringLiteral("KIVO"), e);
  fill();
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
  prepare(kivo::bench::engineArg(state));
  double layer = 0, raw = 0;
  int rows = 0;
  for (auto _ : state) {
    kivo::TSaleLookupList lookup;
    raw = kivo::bench::bestOf3([&] { rows = rawRead(); });
    layer = kivo::bench::bestOf3([&] { lookup.Read(); });
    if (lookup.List().recordCount() != rows || rows != kSales)
      state.SkipWithError("the list and the raw query disagree");
  }
  // A show after the user sorted by a column: the order read again and held, the first window read.
  kivo::TSaleLookupList sorted;
  sorted.Read();
  sorted.SortBy(QStringLiteral("Street"));
  const double sortedRead = kivo::bench::bestOf3([&] { sorted.Read(); });
  state.counters["sorted_read_ms"] = sortedRead * 1000;
  state.counters["layer_ms"] = layer * 1000;
  state.counters["raw_ms"] = raw * 1000;
  state.counters["ratio"] = raw > 0 ? layer / raw : 0;
  state.counters["sales"] = rows;
}

void BM_LookupSaleLocate(benchmark::State &state) {
  prepare(kivo::bench::engineArg(state));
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
  kivo::bench::registerPerEngine({{"LookupSaleLoad100k", BM_LookupSaleLoad, kivo::bench::engineRuns(1)},
                                  {"LookupSaleLocateKeystrokes", BM_LookupSaleLocate, kivo::bench::engineRuns(5)}});
}

}  // namespace

int main(int argc, char **argv) { return kivo::bench::runBenchMain(argc, argv, registerAll); }
