// The dataset layer against the raw engine on the same 100,000 rows: walking a table, locating by
// a secondary index, and inserting through Post in one transaction. Each benchmark reports the
// layer's time, the raw engine's time and their ratio (target: walk and insert within 3x).
//
// The walk at scale: 1,000,000 rows read through a Table in the order of an index whose value is
// the same on every row (as ACTIVITY's Sys_No is in an office) and of one whose values all differ,
// against the raw engine reading the same rows in the same order (target: within 2x), and the
// time per row around row 10,000 against around row 990,000 (target: within 1.5x; a window that
// re-read its run from the start would make the late rows far slower).
#include "BenchDb.h"

#include "db/Connection.h"
#include "db/Schema.h"
#include "db/Sql.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <QDate>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

using namespace kivo::db;

namespace {

constexpr int kRows = 100000;
// 100,000 rows over 5,000 cities puts 20 rows under each key of the city index.
constexpr int kCities = 5000;
constexpr int kLocates = 500;

QString aliasOf(Engine e) { return e == Engine::SQLite ? QStringLiteral("BENCHSQLITE") : QStringLiteral("BENCHPG"); }

// Shared by the walked table and the insert table, so both carry the same primary key and city
// index; the inserts therefore pay for index upkeep on both sides of the comparison.
TableDef rowsDef(const QString &name, Engine e) {
  TableDef t(name, aliasOf(e));
  t.field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Name"), FieldType::Alpha, 30)
      .field(QStringLiteral("City"), FieldType::Alpha, 20)
      .field(QStringLiteral("Price"), FieldType::Money)
      .field(QStringLiteral("Listed"), FieldType::Date)
      .primaryKey({QStringLiteral("Code")})
      .index(QStringLiteral("City_Order"), {QStringLiteral("City")});
  return t;
}

// Tables are opened by name alone and the alias comes from the registered definition, so the two
// engines need different names to stand in the registry together.
QString walkTable(Engine e) { return e == Engine::SQLite ? QStringLiteral("WALK_SQLITE") : QStringLiteral("WALK_PG"); }
QString insertTable(Engine e) { return e == Engine::SQLite ? QStringLiteral("INS_SQLITE") : QStringLiteral("INS_PG"); }
// Repeats every 5,000 rows: rows 1 and 5001 are both "City 1", and row 5000 is "City 0".
QString cityOf(int i) { return QStringLiteral("City %1").arg(i % kCities); }

// The values stand in the column order of kInsert, and BM_InsertThroughPost picks them by position
// too, so a change of order must be made in all three places. The date is ISO text, which the Post
// benchmark parses back to a QDate.
QVariantList rowValues(int i) {
  return {i, QStringLiteral("Name number %1").arg(i), cityOf(i), 1000.0 + i,
          QDate(2000, 1, 1).addDays(i % 9000).toString(Qt::ISODate)};
}

const QString kInsert =
    QStringLiteral("INSERT INTO %1 (\"code\", \"name\", \"city\", \"price\", \"listed\") VALUES (?, ?, ?, ?, ?)");

// A raw prepared insert of n rows in one transaction.
void rawInsert(Engine e, const QString &table, int n) {
  // Prepared once and bound again for each row, with codes running from 1 to n. This both fills
  // the walk table and serves as the raw side of the insert benchmark; the commit falls inside the
  // time measured there.
  QSqlDatabase db = connection(aliasOf(e));
  db.transaction();
  QSqlQuery q(db);
  q.prepare(kInsert.arg(Dialect::quote(table.toLower())));
  for (int i = 1; i <= n; ++i) {
    const QVariantList v = rowValues(i);
    for (int k = 0; k < v.size(); ++k)
      q.bindValue(k, v[k]);
    if (!q.exec())
      throw DbError(DbErrorKind::General, q.lastError().text());
  }
  db.commit();
}

// Leaves an empty table with its indexes, whether or not one stood there before.
void recreate(const TableDef &def) {
  sql::run(connection(def.alias()), QStringLiteral("DROP TABLE IF EXISTS %1").arg(Dialect::quote(def.sqlName())));
  createTable(def);
}

// Runs its work once per engine, however many benchmarks ask. The alias must be configured before
// anything connects, and the definitions registered before they are fetched. The insert table is
// just registered here; its benchmark creates it afresh for each run. The ready mark is set last,
// so a preparation that throws is not taken for a finished one.
void prepare(Engine e) {
  static std::map<Engine, bool> ready;
  if (ready[e])
    return;
  kivo::bench::databases().configure(aliasOf(e), e);
  registry().add(rowsDef(walkTable(e), e));
  registry().add(rowsDef(insertTable(e), e));
  recreate(registry().get(walkTable(e)));
  rawInsert(e, walkTable(e), kRows);
  if (e == Engine::PostgreSQL)
    sql::run(connection(aliasOf(e)), QStringLiteral("ANALYZE"));
  ready[e] = true;
}

// The ratio is layer over raw, so 2 means the layer took twice as long; it is 0 when there is no
// raw time to divide by.
void report(benchmark::State &state, double layerSeconds, double rawSeconds) {
  state.counters["layer_ms"] = layerSeconds * 1000;
  state.counters["raw_ms"] = rawSeconds * 1000;
  state.counters["ratio"] = rawSeconds > 0 ? layerSeconds / rawSeconds : 0;
}

void BM_WalkTable(benchmark::State &state) {
  const Engine e = kivo::bench::engineArg(state);
  prepare(e);
  const QString table = walkTable(e);
  // The raw figure is taken once, before the state loop, as the best of three, while the layer's
  // figure is the mean over the iterations.
  const double raw = kivo::bench::bestOf3([&] {
    QSqlQuery q = sql::run(connection(aliasOf(e)),
                           QStringLiteral("SELECT kivo_rowid, kivo_rowver, code, name, city, price, listed FROM %1 "
                                          "ORDER BY code, kivo_rowid")
                               .arg(table.toLower()));
    qint64 sum = 0;
    while (q.next()) {
      // Copying all seven columns into a list makes the raw side pay for fetching whole rows, not
      // just stepping the cursor. Positions 0 and 1 are the row id and version, so 2 is the code
      // and 3 the name.
      QVariantList row;
      for (int k = 0; k < 7; ++k)
        row << q.value(k);
      sum += row[2].toInt() + row[3].toString().size();
    }
    // Keeps the compiler from dropping the reads whose results are otherwise unused.
    benchmark::DoNotOptimize(sum);
    if (sum == 0)
      state.SkipWithError("raw walk read nothing");
  });
  double layer = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    // Constructing and opening the table count towards the layer's time, as running the query does
    // on the raw side.
    Table ds(table);
    ds.open();
    qint64 sum = 0;
    int rows = 0;
    for (ds.first(); !ds.eof(); ds.next()) {
      sum += ds.field(QStringLiteral("Code")).asInteger() + ds.field(QStringLiteral("Name")).asString().size();
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
    layer += t.nsecsElapsed() / 1e9;
    if (rows != kRows)
      state.SkipWithError("the walk did not see every row");
  }
  report(state, layer / double(state.iterations()), raw);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_LocateBySecondaryIndex(benchmark::State &state) {
  const Engine e = kivo::bench::engineArg(state);
  prepare(e);
  const QString table = walkTable(e);
  QList<QString> keys;
  // A fixed seed gives the same keys on each run, and both sides search the same list. The numbers
  // drawn run from 0 to 4999, and every such city exists in the table, so anything short of
  // kLocates hits is an error.
  QRandomGenerator rng(42);
  for (int i = 0; i < kLocates; ++i)
    keys << cityOf(int(rng.bounded(kCities)));
  const double raw = kivo::bench::bestOf3([&] {
    QSqlQuery q(connection(aliasOf(e)));
    // Prepared once outside the key loop; the row id settles which of the 20 rows of a city comes
    // first.
    q.prepare(QStringLiteral("SELECT kivo_rowid, kivo_rowver, code, name, city, price, listed FROM %1 "
                             "WHERE city = ? ORDER BY city, kivo_rowid LIMIT 1")
                  .arg(table.toLower()));
    int found = 0;
    for (const QString &k : keys) {
      q.bindValue(0, k);
      q.exec();
      found += q.next() ? 1 : 0;
    }
    if (found != kLocates)
      state.SkipWithError("raw locate missed");
  });
  double layer = 0;
  // Opened once, on the city index, before the clock starts, so the iterations time the locates
  // and not the opening.
  Table ds(table);
  ds.setIndexName(QStringLiteral("City_Order"));
  ds.open();
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    int found = 0;
    for (const QString &k : keys)
      found += ds.locate(QStringLiteral("City"), k) ? 1 : 0;
    layer += t.nsecsElapsed() / 1e9;
    if (found != kLocates)
      state.SkipWithError("locate missed");
  }
  report(state, layer / double(state.iterations()), raw);
  state.SetItemsProcessed(state.iterations() * kLocates);
}

void BM_InsertThroughPost(benchmark::State &state) {
  const Engine e = kivo::bench::engineArg(state);
  prepare(e);
  const TableDef def = registry().get(insertTable(e));
  // Starts above any real time so that the first of the two runs replaces it. The table is
  // recreated before the clock starts in both loops, so dropping and creating are not counted.
  double raw = 1e30;
  for (int i = 0; i < 2; ++i) {
    recreate(def);
    QElapsedTimer t;
    t.start();
    rawInsert(e, def.name(), kRows);
    raw = std::min(raw, t.nsecsElapsed() / 1e9);
  }
  double layer = 0;
  for (auto _ : state) {
    recreate(def);
    QElapsedTimer t;
    t.start();
    {
      // The inner block ends before the clock is read, so the commit and the closing of the table
      // and transaction are counted, as the commit is in rawInsert.
      Transaction tx(aliasOf(e));
      Table ds(def.name());
      ds.open();
      for (int i = 1; i <= kRows; ++i) {
        const QVariantList v = rowValues(i);
        ds.append();
        ds.field(QStringLiteral("Code")).setAsInteger(i);
        ds.field(QStringLiteral("Name")).setAsString(v[1].toString());
        ds.field(QStringLiteral("City")).setAsString(v[2].toString());
        ds.field(QStringLiteral("Price")).setAsFloat(v[3].toDouble());
        ds.field(QStringLiteral("Listed")).setAsDate(QDate::fromString(v[4].toString(), Qt::ISODate));
        ds.post();
      }
      tx.commit();
    }
    layer += t.nsecsElapsed() / 1e9;
  }
  report(state, layer / double(state.iterations()), raw);
  state.SetItemsProcessed(state.iterations() * kRows);
}

constexpr int kBigRows = 1000000;
constexpr int kSpan = 10000;  // rows timed at each of the two places of the walk
// Counted from 0, the early span is rows 10,000 to 19,999 and the late one rows 990,000 to
// 999,999, which ends with the table.
constexpr int kEarly = 10000, kLate = kBigRows - kSpan;

QString bigTable(Engine e) { return e == Engine::SQLite ? QStringLiteral("BIG_SQLITE") : QStringLiteral("BIG_PG"); }

TableDef bigDef(Engine e) {
  TableDef t(bigTable(e), aliasOf(e));
  t.field(QStringLiteral("Sys_no"), FieldType::Long)
      .field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Listing"), FieldType::Long)
      .field(QStringLiteral("Contact"), FieldType::Number)
      .field(QStringLiteral("Description"), FieldType::Alpha, 60)
      .primaryKey({QStringLiteral("Code")})
      .index(QStringLiteral("SysNo_Order"), {QStringLiteral("Sys_no")})      // one value on every row
      .index(QStringLiteral("Listing_Order"), {QStringLiteral("Listing")});  // every value differs
  return t;
}

// Calls prepare() first because that configures the alias; the big table is then built once per
// engine and shared by both walks.
void prepareBig(Engine e) {
  static std::map<Engine, bool> ready;
  if (ready[e])
    return;
  prepare(e);
  registry().add(bigDef(e));
  const TableDef def = registry().get(bigTable(e));
  recreate(def);
  // Generated by the engine itself: a million single inserts would take longer than the walks.
  // Listing runs against the insertion order, so the row id does not give its order for free.
  QSqlDatabase db = connection(aliasOf(e));
  db.transaction();
  // The first parameter ends the recursion at 1,000,000 and the second makes listing 1,000,001 -
  // i: code 1 gets listing 1,000,000 and code 1,000,000 gets listing 1. The sys_no is 1
  // throughout.
  sql::run(db,
           QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                          "INSERT INTO %1 (sys_no, code, listing, contact, description) "
                          "SELECT 1, i, ? - i, i % 5000, 'Activity number ' || i FROM n")
               .arg(Dialect::quote(def.sqlName())),
           {kBigRows, kBigRows + 1});
  // Must come before the VACUUM below, which PostgreSQL refuses to run inside a transaction block.
  db.commit();
  if (e == Engine::PostgreSQL) {
    // The throwaway server commits asynchronously: flushed first, the rows are marked committed
    // and their pages all-visible by the VACUUM, as on an office's server.
    sql::run(db, QStringLiteral("CHECKPOINT"));
    sql::run(db, QStringLiteral("VACUUM ANALYZE %1").arg(Dialect::quote(def.sqlName())));
  } else
    sql::run(db, QStringLiteral("ANALYZE"));
  ready[e] = true;
}

// state.range(0): the engine; state.range(1): 0 walks the constant key, 1 the distinct one.
void BM_WalkMillion(benchmark::State &state) {
  const Engine e = kivo::bench::engineArg(state);
  prepareBig(e);
  const bool distinct = state.range(1) == 1;
  const QString table = bigTable(e).toLower();
  // Must name the column of the index chosen for the Table further down, or the two sides would
  // read in different orders. The row id in the ORDER BY gives the constant key a definite order.
  const QString column = distinct ? QStringLiteral("listing") : QStringLiteral("sys_no");
  const double raw = kivo::bench::bestOf3([&] {
    QSqlQuery q = sql::run(connection(aliasOf(e)),
                           QStringLiteral("SELECT kivo_rowid, kivo_rowver, sys_no, code, listing, contact, description "
                                          "FROM %1 ORDER BY %2, kivo_rowid")
                               .arg(table, column));
    qint64 sum = 0;
    int rows = 0;
    while (q.next()) {
      QVariantList row;
      for (int k = 0; k < 7; ++k)
        row << q.value(k);
      sum += row[3].toInt() + row[6].toString().size();
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
    if (rows != kBigRows)
      state.SkipWithError("raw walk did not read every row");
  });
  // Seconds summed over all iterations and divided by their number at the end.
  double layer = 0, early = 0, late = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    Table ds(bigTable(e));
    ds.setIndexName(distinct ? QStringLiteral("Listing_Order") : QStringLiteral("SysNo_Order"));
    ds.open();
    qint64 sum = 0, earlyStart = 0, lateStart = 0;
    int rows = 0, lastCode = 0;
    // Once false it stays false. By Listing the codes fall from 1,000,000 to 1, by Sys_no they
    // rise from 1; lastCode = 0 lets the first row pass either way. Strict order together with the
    // row count rules out a row seen twice or left out.
    bool ordered = true;
    for (ds.first(); !ds.eof(); ds.next()) {
      if (rows == kEarly)
        earlyStart = t.nsecsElapsed();
      else if (rows == kEarly + kSpan)
        early += (t.nsecsElapsed() - earlyStart) / 1e9;
      else if (rows == kLate)
        lateStart = t.nsecsElapsed();
      const int code = ds.field(QStringLiteral("Code")).asInteger();
      // Constant key: row id order, which is Code order; distinct key: Listing ascending.
      ordered = ordered && (distinct ? code < lastCode || lastCode == 0 : code > lastCode);
      lastCode = code;
      sum += code + ds.field(QStringLiteral("Description")).asString().size();
      ++rows;
    }
    // The late span has no closing row inside the loop, as it runs to the end of the table, so its
    // time is taken here.
    late += (t.nsecsElapsed() - lateStart) / 1e9;
    benchmark::DoNotOptimize(sum);
    layer += t.nsecsElapsed() / 1e9;
    if (rows != kBigRows || !ordered)
      state.SkipWithError("the walk did not see every row once in index order");
  }
  const double n = double(state.iterations());
  report(state, layer / n, raw);
  // For example, 0.02 s summed over 2 iterations is 0.01 s for 10,000 rows, or 1,000 ns a row.
  state.counters["ns_per_row_at_10k"] = early / n / kSpan * 1e9;
  state.counters["ns_per_row_at_990k"] = late / n / kSpan * 1e9;
  // The number of iterations cancels out. A value near 1 means a row costs the same late in the
  // walk as early.
  state.counters["late_vs_early"] = early > 0 ? late / early : 0;
  state.SetItemsProcessed(state.iterations() * kBigRows);
}

void registerAll() {
  // Returns a function that sets up one run: the engine becomes range(0) and distinct range(1).
  // The inner lambda holds distinct by value because it is called after walkMillion has returned.
  // Real time is used since a database server works outside this process, where its CPU time would
  // not be seen.
  const auto walkMillion = [](int distinct) {
    return [distinct](benchmark::internal::Benchmark *b, int engine) {
      b->Args({engine, distinct})->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
  };
  kivo::bench::registerPerEngine({{"WalkTable100k", BM_WalkTable, kivo::bench::engineRuns(3)},
                                  {"LocateBySecondaryIndex", BM_LocateBySecondaryIndex, kivo::bench::engineRuns(5)},
                                  {"InsertThroughPost100k", BM_InsertThroughPost, kivo::bench::engineRuns(1)},
                                  {"WalkMillionConstantKey", BM_WalkMillion, walkMillion(0)},
                                  {"WalkMillionDistinctKeys", BM_WalkMillion, walkMillion(1)}});
}

}  // namespace

int main(int argc, char **argv) { return kivo::bench::runBenchMain(argc, argv, registerAll); }
