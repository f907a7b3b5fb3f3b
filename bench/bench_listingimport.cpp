// Listings read in from another system's file through the one listing writer, on both engines.
//
// ImportTwice: 2,000 parsed listings (property, vendor, primary advert, a sale for every tenth)
// written through TListingImportWriter, then the same file read a second time (every listing found
// by its Ref and updated, no sale again), against raw bound inserts of the same rows into LISTINGS,
// PROPERTY, CONTACT and ADTEXT in one transaction (target: the first read within 5x of the raw
// inserts; the second read shown for scale).
// Import10k: the first read of 10,000 listings against the same raw inserts (target: within 5x).
// Both give their times in wall seconds and in this process's CPU seconds ("cpu" counters), which
// a busy machine distorts less; PostgreSQL's server work is in neither CPU figure.
// Memory100k: 100,000 listings made one at a time and written through the writer, the resident
// memory sampled every 1,000 (target: flat; "growth_mb" is the peak after the first 10,000
// listings less the memory at that point). On SQLite "cache_growth_mb" is how much of that the
// engine's page cache of the main connection took meanwhile: it fills as the file grows, up to the
// connection's cache size, and then stays.
#include "BenchDb.h"

#include "transfer/ListingImport.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"

#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/Connection.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QSqlQuery>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <time.h>
#include <unistd.h>

using namespace kivo;

namespace {

constexpr int kImported = 2000;

ListingImportRecord benchImportRecord(int i) {
  ListingImportRecord r;
  r.place = {QStringLiteral("bench.txt"), i + 2};
  r.ref = QStringLiteral("BI%1").arg(i, 5, 10, QLatin1Char('0'));
  r.listing = {{QStringLiteral("Status"), QStringLiteral("A")},
               {QStringLiteral("CurrPrice"), 400000 + i},
               {QStringLiteral("Bedrooms"), 1 + i % 5}};
  r.property = {{QStringLiteral("St_No"), QString::number(i % 300 + 1)},
                {QStringLiteral("Street"), QStringLiteral("Bench Road")},
                {QStringLiteral("Suburb"), QStringLiteral("Remuera")}};
  r.vendor = {{QStringLiteral("Surname"), QStringLiteral("Vendor%1").arg(i)}};
  r.advert = {{QStringLiteral("Heading"), QStringLiteral("Sunny home")},
              {QStringLiteral("Text"), QStringLiteral("A fine home with a view.")}};
  if (i % 10 == 0) {
    r.hasSale = true;
    r.salePrice = 500000 + i;
    r.saleDate = QDate(2024, 3, 1);
  }
  return r;
}

QList<ListingImportRecord> benchImportRecords(int count = kImported) {
  QList<ListingImportRecord> records;
  records.reserve(count);
  for (int i = 0; i < count; ++i)
    records << benchImportRecord(i);
  return records;
}

// Wall and process CPU seconds of one timed step.
struct ImportBenchClock {
  QElapsedTimer wall;
  double cpuStart = importBenchCpu();
  ImportBenchClock() { wall.start(); }
  static double importBenchCpu() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
  }
  double wallSeconds() const { return wall.nsecsElapsed() / 1e9; }
  double cpuSeconds() const { return importBenchCpu() - cpuStart; }
};

struct ImportBenchTimes {
  double wall = 0, cpu = 0;
};

// The resident memory of this process in megabytes.
double residentMb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly))
    return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024) : 0;
}

// The page cache the main SQLite connection holds now, in megabytes; 0 on PostgreSQL.
double sqliteCacheMb() {
  const QSqlDatabase c = db::connection(QStringLiteral("KIVO"));
  if (!c.driver() || c.driverName() != QLatin1String("QSQLITE"))
    return 0;
  const QVariant handle = c.driver()->handle();
  sqlite3 *h = handle.isValid() ? *static_cast<sqlite3 *const *>(handle.constData()) : nullptr;
  int used = 0, highest = 0;
  return h && sqlite3_db_status(h, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) == SQLITE_OK
             ? used / (1024.0 * 1024.0)
             : 0;
}

void freshImportDatabase(db::Engine engine) {
  Free_dmRead();
  Free_dmKivoGlobal();
  FreeCodeFunc();
  bench::freshKivoDatabase(engine);
  CreateUserPermission().SperCode = QStringLiteral("O");
}

ImportBenchTimes writeThroughImport(const QList<ListingImportRecord> &records, benchmark::State &state) {
  const ImportBenchClock t;
  TReadInLog log(QStringLiteral("bench"));
  TListingImportWriter writer(Create_dmRead(), log, {});
  for (const ListingImportRecord &r : records)
    if (!writer.Import(r)) {
      state.SkipWithError("a listing was not written");
      break;
    }
  writer.Finish();
  return {t.wallSeconds(), t.cpuSeconds()};
}

ImportBenchTimes rawInserts(const QList<ListingImportRecord> &records) {
  const ImportBenchClock t;
  db::Transaction tx(QStringLiteral("KIVO"));
  const QSqlDatabase c = db::connection(QStringLiteral("KIVO"));
  QSqlQuery listing(c), property(c), contact(c), advert(c);
  listing.prepare(
      QStringLiteral("INSERT INTO listings (code, ref, property, vendor, status, currprice, bedrooms) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)"));
  property.prepare(QStringLiteral("INSERT INTO property (code, st_no, street, suburb, owner) VALUES (?, ?, ?, ?, ?)"));
  contact.prepare(QStringLiteral("INSERT INTO contact (code, surname) VALUES (?, ?)"));
  advert.prepare(QStringLiteral("INSERT INTO adtext (code, listing, heading, text) VALUES (?, ?, ?, ?)"));
  int code = 100000;
  for (const ListingImportRecord &r : records) {
    const int c0 = ++code, p = ++code, v = ++code, a = ++code;
    contact.addBindValue(v);
    contact.addBindValue(r.vendor.value(QStringLiteral("Surname")));
    contact.exec();
    for (const QVariant &value :
         {QVariant(p), r.property.value(QStringLiteral("St_No")), r.property.value(QStringLiteral("Street")),
          r.property.value(QStringLiteral("Suburb")), QVariant(v)})
      property.addBindValue(value);
    property.exec();
    for (const QVariant &value :
         {QVariant(c0), QVariant(r.ref), QVariant(p), QVariant(v), r.listing.value(QStringLiteral("Status")),
          r.listing.value(QStringLiteral("CurrPrice")), r.listing.value(QStringLiteral("Bedrooms"))})
      listing.addBindValue(value);
    listing.exec();
    for (const QVariant &value :
         {QVariant(a), QVariant(c0), r.advert.value(QStringLiteral("Heading")), r.advert.value(QStringLiteral("Text"))})
      advert.addBindValue(value);
    advert.exec();
  }
  tx.commit();
  return {t.wallSeconds(), t.cpuSeconds()};
}

// The read's wall and processor time (`<name>_ms`, `<name>_cpu_ms`) beside the raw inserts', and
// the ratio of each.
void countAgainstRaw(benchmark::State &state, const std::string &name, const ImportBenchTimes &read,
                     const ImportBenchTimes &raw) {
  state.counters[name + "_ms"] = read.wall * 1000;
  state.counters["raw_inserts_ms"] = raw.wall * 1000;
  state.counters["ratio"] = raw.wall > 0 ? read.wall / raw.wall : 0;
  state.counters[name + "_cpu_ms"] = read.cpu * 1000;
  state.counters["raw_inserts_cpu_ms"] = raw.cpu * 1000;
  state.counters["cpu_ratio"] = raw.cpu > 0 ? read.cpu / raw.cpu : 0;
}

void BM_ImportTwice(benchmark::State &state) {
  const QList<ListingImportRecord> records = benchImportRecords();
  ImportBenchTimes first, second, raw;
  for (auto _ : state) {
    freshImportDatabase(bench::engineArg(state));
    first = writeThroughImport(records, state);
    second = writeThroughImport(records, state);
    freshImportDatabase(bench::engineArg(state));
    raw = rawInserts(records);
  }
  countAgainstRaw(state, "first_read", first, raw);
  state.counters["second_read_ms"] = second.wall * 1000;
}

void BM_Import10k(benchmark::State &state) {
  const QList<ListingImportRecord> records = benchImportRecords(10000);
  ImportBenchTimes first, raw;
  for (auto _ : state) {
    freshImportDatabase(bench::engineArg(state));
    first = writeThroughImport(records, state);
    freshImportDatabase(bench::engineArg(state));
    raw = rawInserts(records);
  }
  countAgainstRaw(state, "read", first, raw);
}

void BM_Memory100k(benchmark::State &state) {
  constexpr int kListings = 100000, kWarm = 10000, kSample = 1000;
  double atWarm = 0, peak = 0, end = 0, seconds = 0, cacheAtWarm = 0, cacheEnd = 0;
  for (auto _ : state) {
    freshImportDatabase(bench::engineArg(state));
    QElapsedTimer t;
    t.start();
    TReadInLog log(QStringLiteral("bench"));
    TListingImportWriter writer(Create_dmRead(), log, {});
    for (int i = 0; i < kListings; ++i) {
      if (!writer.Import(benchImportRecord(i))) {
        state.SkipWithError("a listing was not written");
        break;
      }
      if ((i + 1) % kSample == 0) {
        const double rss = residentMb();
        if (i + 1 == kWarm) {
          atWarm = peak = rss;
          cacheAtWarm = sqliteCacheMb();
        } else if (i + 1 > kWarm)
          peak = qMax(peak, rss);
      }
    }
    end = residentMb();
    cacheEnd = sqliteCacheMb();
    seconds = t.nsecsElapsed() / 1e9;
  }
  state.counters["rss_at_10k_mb"] = atWarm;
  state.counters["rss_peak_mb"] = peak;
  state.counters["rss_end_mb"] = end;
  state.counters["growth_mb"] = peak - atWarm;
  state.counters["cache_growth_mb"] = cacheEnd - cacheAtWarm;
  state.counters["read_s"] = seconds;
}

void registerAll() {
  bench::registerPerEngine({{"ImportTwice2k", BM_ImportTwice, bench::engineRuns(1)},
                            {"Import10k", BM_Import10k, bench::engineRuns(1)},
                            {"Memory100k", BM_Memory100k, bench::engineRuns(1)}});
}

void freeModules() {
  Free_dmRead();
  Free_dmKivoGlobal();
  FreeCodeFunc();
  FreeUserPermission();
}

}  // namespace

int main(int argc, char **argv) { return bench::runBenchMain(argc, argv, registerAll, freeModules); }
