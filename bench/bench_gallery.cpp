// The Gallery's pages on both engines: 20,000 listings with their properties and vendors, 200,000
// sales on 100,000 properties and 100,000 activities.
//
// Each run goes from the Gallery module's rebuild (the statement built from the selection, the
// query opened) to the row count and the first 50 rows with their calculated fields (address,
// category description, style and category, display price; sale month, days on market), as the
// page first shows them. Against it: one hand-written bound statement on the raw driver returning
// the same rows, every column of every row read, the same texts made for the first 50.
//
// ListingsDefault: no criteria (statuses A and C). ListingsBusy: a price range, ten suburbs, two
// categories, a bedroom range and an activity description. SalesDefault: the sales page's default
// period (the first of the month 12 months back to today).
// TmpFile5000: the report rows ("tmp") written for 5,000 ticked listings by the batch walk, against
// the same rows inserted by one bound statement in one transaction on the raw driver.
// Targets on SQLite: listings under 100 ms and within 2x of the raw statement; sales under 100 ms;
// "tmp" within 3x. PostgreSQL is reported.
#include "BenchDb.h"

#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "data/core/StdCalcFields.h"
#include "data/documents/RptDS.h"
#include "data/listings/GalleryBatch.h"
#include "data/listings/GalleryDS.h"
#include "data/listings/GalleryRules.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"

#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Query.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace kivo;

namespace {

constexpr int kListings = 20000;
constexpr int kSales = 200000;
constexpr int kSaleProperties = 100000;
constexpr int kActivities = 100000;
constexpr int kShown = 50;
const QDate kToday(2024, 3, 15);
const char *const kStatuses[] = {"A", "A", "A", "A", "A", "A", "C", "P", "W", "S"};
const char *const kCategories[] = {"R", "L", "C", "S"};
const char *const kSpers[] = {"KH", "JB", "MR", "TS", "AL"};

std::optional<db::Engine> g_engine;
std::unique_ptr<T__dmGallery> g_gallery;

// Rows written straight through the driver in one transaction: a bench needs hundreds of
// thousands of them, which the datasets' posts (rules, events, row versions) would take minutes for.
class Inserter {
public:
  Inserter(const QString &table, const QStringList &columns)
      : m_sql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, columns.join(QStringLiteral(", ")),
                       QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")))),
        m_table(table) {}
  void add(const QVariantList &values) { m_cache.exec(QStringLiteral("KIVO"), m_sql, values, m_table); }

private:
  QString m_sql;
  QString m_table;
  db::sql::StatementCache m_cache;
};

QVariant stored(db::FieldType type, const QVariant &value) {
  return db::dialectOf(QStringLiteral("KIVO")).toStorage(type, value);
}

void useEngine(db::Engine e) {
  if (g_engine == e)
    return;
  g_gallery.reset();
  Free_dmKivoGlobal();
  FreeCodeFunc();
  bench::freshKivoDatabase(e);
  {
    db::Transaction tx(QStringLiteral("KIVO"));
    Inserter codes(QStringLiteral("codedata"), {"code", "typeid", "short", "description", "groupid"});
    int code = 90000;  // past the rows the blank tables bring
    for (const auto &[s, d] : {std::pair{"R", "Residential"}, std::pair{"L", "Lifestyle"}, std::pair{"C", "Commercial"},
                               std::pair{"S", "Section"}})
      codes.add({++code, "CATEGORY", s, d, 1});
    for (int n = 0; n <= 99; ++n)
      codes.add({++code, "RSNEG", QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')),
                 QStringLiteral("Negotiation %1").arg(n), 1});

    Inserter property(QStringLiteral("property"),
                      {"code", "st_no", "street", "suburb", "district", "landaream2", "flooraream2", "picture"});
    Inserter contact(QStringLiteral("contact"), {"code", "surname", "typeid"});
    Inserter listings(QStringLiteral("listings"),
                      {"code", "ref", "property", "vendor", "status", "statusdate", "listtype", "category", "style",
                       "bedrooms", "currprice", "listprice", "listdate", "expirydate", "listby", "hasphoto", "buyerreq",
                       "st_noshort", "temperature"});
    for (int i = 1; i <= kListings; ++i) {
      property.add({i, QString::number(i % 300 + 1), QStringLiteral("Street %1").arg(i % 700),
                    QStringLiteral("Suburb %1").arg(i % 60), QStringLiteral("District %1").arg(i % 8), 400 + i % 900,
                    90 + i % 200, QVariant()});
      contact.add({i, QStringLiteral("Vendor %1").arg(i), "VEND"});
      // Prices from 1 (a code of the price list) up; most in the hundreds of thousands.
      const int price = i % 50 == 0 ? i % 100 : 150000 + (i * 7919) % 850000;
      listings.add({i, QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0')), i, i, kStatuses[i % 10],
                    stored(db::FieldType::Date, kToday.addDays(-(i % 90))), i % 17 == 0 ? "AUC" : "SOL",
                    kCategories[(i / 7) % 4], "Bungalow", 1 + (i / 3) % 5, price, price + 10000,
                    stored(db::FieldType::Date, kToday.addDays(-(i % 400))),
                    stored(db::FieldType::Date, kToday.addDays(i % 120)), kSpers[i % 5],
                    stored(db::FieldType::Logical, i % 3 != 0), i % 2 ? "FB,GA" : "PL",
                    QString::number(i % 300 + 1).rightJustified(9), 1 + i % 5});
    }
    for (int p = 1; p <= kSaleProperties; ++p) {
      property.add({kListings + p, QString::number(p % 400 + 1), QStringLiteral("Road %1").arg(p % 900),
                    QStringLiteral("Suburb %1").arg(p % 60), QStringLiteral("District %1").arg(p % 8), 300 + p % 1200,
                    80 + p % 250, QStringLiteral("RE%1").arg(p, 6, 10, QLatin1Char('0'))});
    }
    Inserter sales(QStringLiteral("sales"), {"code", "ref", "property", "saledate", "saleprice", "listdate",
                                             "listprice", "beds", "category", "soldby", "picture", "stnoshort"});
    for (int j = 1; j <= kSales; ++j) {
      const QDate sold = kToday.addDays(-((j * 13) % 3650));
      sales.add({j, j % 3 ? QStringLiteral("RS%1").arg(j) : QStringLiteral("REINZ"),
                 kListings + 1 + j % kSaleProperties, stored(db::FieldType::Date, sold), 200000 + (j * 7907) % 900000,
                 stored(db::FieldType::Date, sold.addDays(-(j % 120))), 210000 + (j * 7907) % 900000, 1 + j % 5,
                 kCategories[j % 4], kSpers[j % 5], j % 4 ? QVariant(QStringLiteral("RE%1").arg(j)) : QVariant(),
                 QString::number(j % 400 + 1).rightJustified(9)});
    }
    Inserter activity(QStringLiteral("activity"),
                      {"sys_no", "code", "listing", "contact", "typeid", "date_", "description", "completed"});
    const char *types[] = {"N", "O", "L", "A", "V"};
    for (int k = 1; k <= kActivities; ++k)
      activity.add({1, k, 1 + k % kListings, 0, types[k % 5], stored(db::FieldType::Date, kToday.addDays(-(k % 500))),
                    k % 7 == 0 ? QStringLiteral("Open home Sunday") : QStringLiteral("Phoned about %1").arg(k % 1000),
                    k % 2 ? "Y" : "N"});
    tx.commit();
  }
  // Statistics for the planners, as an office's database has them.
  db::sql::run(db::connection(QStringLiteral("KIVO")), QStringLiteral("ANALYZE"));
  if (!UserPermission())
    CreateUserPermission([] { return QDateTime(kToday, QTime(10, 30)); }).SperCode = QStringLiteral("KH");
  Create_dmKivoGlobal();
  g_gallery = std::make_unique<T__dmGallery>();
  g_engine = e;
}

// The floor under both: the same raw statement stepped through, no value read.
double g_rawStep = 0;

void report(benchmark::State &state, double layer, double raw, int rows) {
  state.counters["raw_step_ms"] = g_rawStep * 1000;
  state.counters["layer_ms"] = layer * 1000;
  state.counters["raw_ms"] = raw * 1000;
  state.counters["ratio"] = raw > 0 ? layer / raw : 0;
  state.counters["rows"] = rows;
}

// ---- The selections

void defaultSelection(T__dmGallery &g) {
  g.ResetGallerySelection();
  g.SetSortIndex(gpListings, 2);
  g.SetSortIndex(gpSales, 1);
}

void busySelection(T__dmGallery &g) {
  defaultSelection(g);
  g.ListPriceRange = {true, 300000, 800000, 1};
  QStringList &suburbs = *g.SelectionLists[TKivoStdListData::slSuburbs];
  for (int s = 0; s < 10; ++s)
    suburbs << QStringLiteral("Suburb %1").arg(s * 5);
  *g.SelectionLists[TKivoStdListData::slCategories] = {QStringLiteral("R"), QStringLiteral("L")};
  g.BedroomsRange = {true, 2, 4, 1};
  g.ActivityFilter.Active = QStringLiteral("Y");
  g.ActivityFilter.Description = QStringLiteral("open home");
}

// ---- The layer: rebuild, count, the first rows with their calculated fields

int showListings(T__dmGallery &g) {
  g.OpenListings();
  db::Query &q = g.ListingsQuery;
  const int count = q.recordCount();
  qint64 sum = 0;
  int shown = 0;
  for (q.first(); !q.eof() && shown < kShown; q.next(), ++shown)
    for (const char *f : {"Ref", "DisplayPrice", "Address", "suburb", "CatDesc", "StyleCat", "bedrooms"})
      sum += q.field(QLatin1String(f)).asString().size();
  benchmark::DoNotOptimize(sum);
  return count;
}

int showSales(T__dmGallery &g) {
  g.OpenSales();
  db::Query &q = g.SalesQuery;
  const int count = q.recordCount();
  qint64 sum = 0;
  int shown = 0;
  for (q.first(); !q.eof() && shown < kShown; q.next(), ++shown)
    for (const char *f : {"ref", "SaleMonthYear", "Address", "suburb", "CatDesc", "dom", "saleprice"})
      sum += q.field(QLatin1String(f)).asString().size();
  benchmark::DoNotOptimize(sum);
  return count;
}

// ---- The raw driver: one hand-written bound statement for the same rows

QString rawListingsSql(bool busy) {
  QString sql = QStringLiteral(
      "SELECT l.code, l.ref, l.property, l.listdate, l.currprice, l.bedrooms, l.category, l.status, l.listtype, "
      "l.st_noshort, l.listprice, l.style, l.production, l.pricecomment, l.hasphoto, l.listby, l.customsort, "
      "l.expirydate, l.buyerreq, p.code, p.st_no, p.street, p.suburb, p.gv, p.picture, p.landaream2, "
      "p.flooraream2, l.open2viewnumber, l.realenznumber, c.surname, p.trademesuburbid "
      "FROM listings l JOIN property p ON p.code = l.property JOIN contact c ON c.code = l.vendor "
      "WHERE l.status IN (?, ?)");
  if (busy)
    sql += QStringLiteral(
        " AND l.currprice >= ? AND l.currprice <= ? AND p.suburb IN (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "AND l.category IN (?, ?) AND l.bedrooms >= ? AND l.bedrooms <= ? "
        "AND l.code IN (SELECT a.listing FROM activity a WHERE lower(a.description) LIKE ? ESCAPE '\\')");
  return sql + QStringLiteral(" ORDER BY l.currprice");
}

QVariantList rawListingsValues(bool busy) {
  QVariantList v{QStringLiteral("A"), QStringLiteral("C")};
  if (busy) {
    v << 300000 << 800000;
    for (int s = 0; s < 10; ++s)
      v << QStringLiteral("Suburb %1").arg(s * 5);
    v << QStringLiteral("R") << QStringLiteral("L") << 2 << 4 << QStringLiteral("%open home%");
  }
  return v;
}

// Reads every column of every row; for the first rows also the category's description and the
// texts the page shows.
template <typename Shown>
int readAll(QSqlQuery &q, int columns, Shown shownRow) {
  if (columns < 0) {
    int stepped = 0;
    while (q.next())
      ++stepped;
    return stepped;
  }
  int rows = 0;
  qint64 sum = 0;
  while (q.next()) {
    for (int c = 0; c < columns; ++c)
      sum += q.value(c).isNull() ? 0 : 1;
    if (rows < kShown)
      sum += shownRow(q);
    ++rows;
  }
  benchmark::DoNotOptimize(sum);
  return rows;
}

int rawListings(bool busy, bool stepOnly = false) {
  QSqlQuery q = db::sql::run(db::connection(QStringLiteral("KIVO")), rawListingsSql(busy), rawListingsValues(busy));
  return readAll(q, stepOnly ? -1 : 31, [](QSqlQuery &r) -> qint64 {
    const QString catDesc = CodeFunc().GetCodeDescription(QStringLiteral("CATEGORY"), r.value(6).toString());
    const QString address = QString(r.value(20).toString() + QLatin1Char(' ') + r.value(21).toString()).trimmed();
    const QString price = GalleryPriceText(
        r.value(4).toDouble(), r.value(4).isNull(), r.value(8).toString(), r.value(13).toString(),
        [](const QString &t, const QString &c) { return CodeFunc().DescribeCodes(t, c, QStringLiteral(", ")); });
    return catDesc.size() + address.size() + price.size() + r.value(11).toString().size();
  });
}

int rawSales(bool stepOnly = false) {
  const QDate back = kToday.addMonths(-12);
  const QString sql = QStringLiteral(
      "SELECT s.code, s.property, s.saledate, s.saleprice, s.listdate, s.listprice, s.beds, s.category, "
      "s.stnoshort, s.ref, p.code, p.st_no, p.street, p.suburb, p.gv, s.picture, s.soldby, lower(p.street), "
      "lower(s.stnoshort), lower(p.suburb), p.landaream2, p.flooraream2 "
      "FROM sales s JOIN property p ON p.code = s.property WHERE s.saledate >= ? AND s.saledate <= ? "
      "ORDER BY s.saleprice");
  QSqlQuery q = db::sql::run(
      db::connection(QStringLiteral("KIVO")), sql,
      {stored(db::FieldType::Date, QDate(back.year(), back.month(), 1)), stored(db::FieldType::Date, kToday)});
  return readAll(q, stepOnly ? -1 : 22, [](QSqlQuery &r) -> qint64 {
    const QDate sold = db::dialectOf(QStringLiteral("KIVO")).fromStorage(db::FieldType::Date, r.value(2)).toDate();
    const QDate listed = db::dialectOf(QStringLiteral("KIVO")).fromStorage(db::FieldType::Date, r.value(4)).toDate();
    const QString catDesc = CodeFunc().GetCodeDescription(QStringLiteral("CATEGORY"), r.value(7).toString());
    const QString address = QString(r.value(11).toString() + QLatin1Char(' ') + r.value(12).toString()).trimmed();
    return catDesc.size() + address.size() + SaleMonthYear(sold).size() + SaleDaysOnMarket(listed, sold);
  });
}

// ---- The benchmarks

void runPage(benchmark::State &state, const std::function<void(T__dmGallery &)> &select,
             const std::function<int(T__dmGallery &)> &show, const std::function<int(bool)> &raw) {
  useEngine(bench::engineArg(state));
  T__dmGallery &g = *g_gallery;
  select(g);
  int rawRows = 0;
  const double rawSeconds = bench::bestOf3([&] { rawRows = raw(false); });
  g_rawStep = bench::bestOf3([&] { raw(true); });
  double layer = 0;
  int rows = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    rows = show(g);
    layer += t.nsecsElapsed() / 1e9;
  }
  if (rows != rawRows)
    state.SkipWithError("the page and the raw statement differ in rows");
  report(state, layer / double(state.iterations()), rawSeconds, rows);
}

void BM_ListingsDefault(benchmark::State &state) {
  runPage(state, defaultSelection, showListings, [](bool step) { return rawListings(false, step); });
}
void BM_ListingsBusy(benchmark::State &state) {
  runPage(state, busySelection, showListings, [](bool step) { return rawListings(true, step); });
}
void BM_SalesDefault(benchmark::State &state) { runPage(state, defaultSelection, showSales, rawSales); }

// ---- "tmp" for 5,000 ticked listings

constexpr int kTicked = 5000;

// The rows the walk writes, as plain values in the table's columns, for the raw inserts.
struct TmpRow {
  QVariantList values;
};

void BM_TmpFile(benchmark::State &state) {
  useEngine(bench::engineArg(state));
  T__dmGallery &g = *g_gallery;
  defaultSelection(g);
  g.OpenListings();
  db::Query &q = g.ListingsQuery;
  // Ticked in the list's order, as a user ticking down the page would.
  TGalleryTicks ticks;
  QList<TmpRow> rows;
  const db::Dialect &tmp = db::dialectOf(QStringLiteral("TMP"));
  for (q.first(); !q.eof() && ticks.Listings.size() < kTicked; q.next()) {
    const int code = q.field(QStringLiteral("Code")).asInteger();
    ticks.Listings << code;
    const QDate listed = q.field(QStringLiteral("ListDate")).asDate();
    // Every stored column, in the table's order, as the walk's row has them.
    rows.append({{1,
                  1,
                  int(rows.size()),
                  "L",
                  code,
                  0,
                  0,
                  q.field(QStringLiteral("Property")).asInteger(),
                  0,
                  0,
                  0,
                  0,
                  0,
                  q.field(QStringLiteral("ListBy")).asString(),
                  QString::number(q.field(QStringLiteral("Bedrooms")).asInteger()),
                  q.field(QStringLiteral("ListPrice")).asFloat(),
                  0,
                  tmp.toStorage(db::FieldType::Date, listed),
                  QVariant(),
                  listed.isValid() ? int(listed.daysTo(kToday)) : 0,
                  0,
                  0,
                  QString(),
                  QString(),
                  tmp.toStorage(db::FieldType::Logical, false)}});
  }
  if (ticks.Listings.size() < kTicked) {
    state.SkipWithError("fewer listings shown than ticked");
    return;
  }
  Create_ReportDS();
  TReportDS &reportData = *ReportDS();
  const auto raw = [&] {
    db::Transaction tx(QStringLiteral("TMP"));
    db::sql::run(db::connection(QStringLiteral("TMP")), QStringLiteral("DELETE FROM tmp"));
    db::sql::StatementCache insert;
    for (const TmpRow &row : rows)
      insert.exec(QStringLiteral("TMP"),
                  QStringLiteral("INSERT INTO tmp (groupid, subgroup, item, typeid, listing, sale, contact, prop, "
                                 "activity, sys_no, salenum, sper, invoice, sperlinkcode, beds, listprice, saleprice, "
                                 "listdate, saledate, dom, saleyymm, listyymm, salemonth, listmonth, onmymarketshare) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  row.values, QStringLiteral("tmp"));
    tx.commit();
  };
  const double rawSeconds = bench::bestOf3(raw);
  double layer = 0;
  int written = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    const TGalleryWalkResult done = CreateTmpFile(g, ticks, reportData, kToday);
    layer += t.nsecsElapsed() / 1e9;
    written = done.Listings;
  }
  if (written != kTicked)
    state.SkipWithError("the walk did not write a row for every tick");
  g_rawStep = 0;
  report(state, layer / double(state.iterations()), rawSeconds, written);
  Free_ReportDS();
}

void registerAll() {
  bench::registerPerEngine({{"GalleryListingsDefault", BM_ListingsDefault, bench::engineRuns(5)},
                            {"GalleryListingsBusy", BM_ListingsBusy, bench::engineRuns(5)},
                            {"GallerySalesDefault", BM_SalesDefault, bench::engineRuns(5)},
                            {"GalleryTmpFile5000", BM_TmpFile, bench::engineRuns(5)}});
}

void freeModules() {
  g_gallery.reset();
  Free_dmKivoGlobal();
  FreeCodeFunc();
  FreeUserPermission();
}

}  // namespace

int main(int argc, char **argv) { return bench::runBenchMain(argc, argv, registerAll, freeModules); }
