// Listings on both engines, 10,000 of them with their properties, vendors and open homes.
//
// WalkListings: the listing module base's Listings table walked from first to last with its
// calculated fields (street and suburb from the property, category description, chattels, next
// open home, display price), against one raw join returning the same columns and computed values
// (target: within 3x). WalkListingEnquiry: the same walk through the Listing Enquiry module,
// whose property, vendor, advert, activity, solicitor and tenant follow each listing (no target;
// shown for scale). WalkListingsBreakdown: the bare walk and each lookup of the calculated
// fields timed alone over the same rows.
//
// PostAudited / PostUnaudited: a listing's edit posted through the Listing Enquiry module (the
// listing, its property and vendor change; the advert follows), with the alteration audit on and
// off (target: audited within 2x of unaudited).
#include "BenchDb.h"

#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "data/core/StdCalcFields.h"
#include "data/listings/KivoStdListDataSet.h"
#include "data/listings/ListEnqDS.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/Sql.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "db/WindowLookup.h"

#include <QDate>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace kivo;

namespace {

constexpr int kListings = 10000;
constexpr int kPosts = 200;
const QDate kToday(2024, 3, 15);

std::optional<db::Engine> g_engine;  // the engine "KIVO" is on now

void addRow(db::Table &t, const QVariantMap &values) {
  t.append();
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    t.field(it.key()).setValue(it.value());
  t.post();
}

// "KIVO" on a fresh database of the engine with 10,000 listings, each with its property, vendor,
// primary advert and an open home (every other one still to come), and the category codes.
void useEngine(db::Engine e) {
  if (g_engine == e)
    return;
  FreeListingEnquiryDataModule();
  Free_dmKivoGlobal();
  FreeCodeFunc();
  bench::freshKivoDatabase(e);
  {
    db::Transaction tx(QStringLiteral("KIVO"));
    db::Table codes(QStringLiteral("CODEDATA")), listings(QStringLiteral("LISTINGS")),
        property(QStringLiteral("PROPERTY")), contact(QStringLiteral("CONTACT")), adtext(QStringLiteral("ADTEXT")),
        activity(QStringLiteral("ACTIVITY"));
    for (db::Table *t : {&codes, &listings, &property, &contact, &adtext, &activity})
      t->open();
    const char *categories[][2] = {{"R", "Residential"}, {"L", "Lifestyle"}, {"C", "Commercial"}, {"S", "Section"}};
    int code = 9000;
    for (const auto &c : categories)
      addRow(codes, {{"Code", ++code},
                     {"TypeID", "CATEGORY"},
                     {"Short", QLatin1String(c[0])},
                     {"Description", QLatin1String(c[1])},
                     {"GroupID", 1}});
    for (int i = 1; i <= kListings; ++i) {
      addRow(property, {{"Code", i},
                        {"St_No", QString::number(i % 300 + 1)},
                        {"Street", QStringLiteral("Street %1").arg(i % 700)},
                        {"Suburb", QStringLiteral("Suburb %1").arg(i % 90)}});
      addRow(contact, {{"Code", i}, {"Surname", QStringLiteral("Vendor %1").arg(i)}, {"TypeID", "VEND"}});
      addRow(listings, {{"Code", i},
                        {"Ref", QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0'))},
                        {"Property", i},
                        {"Vendor", i},
                        {"Status", "A"},
                        {"ListType", "SOL"},
                        {"Category", QLatin1String(categories[i % 4][0])},
                        {"Style", "Bungalow"},
                        {"CurrPrice", 300000 + i},
                        {"ListBy", "KH"},
                        {"CreationDate", kToday.addDays(-30)}});
      addRow(adtext, {{"Code", i}, {"Listing", i}, {"AdNo", 0}, {"Heading", QStringLiteral("Advert %1").arg(i)}});
      addRow(activity, {{"Sys_no", 1},
                        {"Code", i},
                        {"Listing", i},
                        {"TypeID", "O"},
                        {"Date_", kToday.addDays(i % 2 ? 3 : -3)},
                        {"Time_", QTime(13, 0)},
                        {"Duration", "30"}});
    }
    tx.commit();
  }
  if (e == db::Engine::PostgreSQL)
    db::sql::run(db::connection(QStringLiteral("KIVO")), QStringLiteral("ANALYZE"));
  CreateUserPermission([] { return QDateTime(kToday, QTime(10, 30)); }).SperCode = QStringLiteral("KH");
  Create_dmKivoGlobal();
  g_engine = e;
}

// What a row of the walk shows: the stored columns and the calculated ones.
qint64 readListing(db::Dataset &ds) {
  qint64 sum = 0;
  for (const char *f : {"Ref", "Status", "ListType", "Style", "StreetAdd", "Suburb", "CatDesc", "StyleCat",
                        "ChattelsDesc", "NextOHDate", "DisplayPrice"})
    sum += ds.field(QLatin1String(f)).asString().size();
  return sum + ds.field(QStringLiteral("Code")).asInteger();
}

// The same columns in one statement: the property's street and suburb, the category's
// description and the next open home from today, joined by the engine; the texts that only
// format values (the style with the category, the display price, the open-home wording) built as
// the module builds them.
double rawJoinWalk(benchmark::State &state) {
  const QString sql = QStringLiteral(
      "SELECT l.code, l.ref, l.status, l.listtype, l.style, l.currprice, l.pricecomment, "
      "p.st_no, p.street, p.suburb, c.description, "
      "(SELECT min(a.date_) FROM activity a WHERE a.listing = l.code AND a.typeid = 'O' AND a.date_ >= ?) "
      "FROM listings l LEFT JOIN property p ON p.code = l.property "
      "LEFT JOIN codedata c ON c.typeid = 'CATEGORY' AND c.short = l.category ORDER BY l.code");
  const QVariant today = db::dialectOf(QStringLiteral("KIVO")).toStorage(db::FieldType::Date, kToday);
  return bench::bestOf3([&] {
    QSqlQuery q = db::sql::run(db::connection(QStringLiteral("KIVO")), sql, {today});
    qint64 sum = 0;
    int rows = 0;
    while (q.next()) {
      const QString street = q.value(7).toString() + QLatin1Char(' ') + q.value(8).toString();
      const QString styleCat = q.value(4).toString() + QLatin1Char(' ') + q.value(10).toString();
      const QString price = FormatDisplayPrice(q.value(6).toString(), q.value(3).toString(), q.value(5).toDouble());
      const QString nextOpenHome = q.value(11).isNull() ? QString() : q.value(11).toString();
      sum += q.value(0).toInt() + q.value(1).toString().size() + q.value(2).toString().size() + street.size() +
             q.value(9).toString().size() + styleCat.size() + price.size() + nextOpenHome.size();
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
    if (rows != kListings)
      state.SkipWithError("the raw join did not read every listing");
  });
}

void report(benchmark::State &state, double layer, double raw, const char *layerName, const char *rawName) {
  state.counters[std::string(layerName) + "_ms"] = layer * 1000;
  state.counters[std::string(rawName) + "_ms"] = raw * 1000;
  state.counters["ratio"] = raw > 0 ? layer / raw : 0;
}

template <typename Module>
void walkModule(benchmark::State &state, Module &m, double raw) {
  double layer = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    qint64 sum = 0;
    int rows = 0;
    for (m.Listings.first(); !m.Listings.eof(); m.Listings.next()) {
      sum += readListing(m.Listings);
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
    layer += t.nsecsElapsed() / 1e9;
    if (rows != kListings)
      state.SkipWithError("the walk did not see every listing");
  }
  report(state, layer / double(state.iterations()), raw, "layer", "raw");
  state.SetItemsProcessed(state.iterations() * kListings);
}

void BM_WalkListings(benchmark::State &state) {
  useEngine(bench::engineArg(state));
  const double raw = rawJoinWalk(state);
  TKivoStdListData m;
  // The stored fields the walk shows; the module adds what its calculated fields read.
  m.Listings.setReadFields({QStringLiteral("Code"), QStringLiteral("Ref"), QStringLiteral("Status"),
                            QStringLiteral("ListType"), QStringLiteral("Style")});
  m.Listings.open();
  walkModule(state, m, raw);
  if (m.Listings.wholeRowReads() != 0)
    state.SkipWithError("the walk read rows whole: a field it reads is missing from its read fields");
}

void BM_WalkListingEnquiry(benchmark::State &state) {
  useEngine(bench::engineArg(state));
  const double raw = rawJoinWalk(state);
  walkModule(state, CreateListingEnquiryDataModule(), raw);
  FreeListingEnquiryDataModule();
}

// kPosts edits of consecutive listings (from `first`), each posted with its property and vendor.
double postEdits(T__dmListingEnquiry &m, int first, int round) {
  QElapsedTimer t;
  t.start();
  for (int i = first; i < first + kPosts; ++i) {
    m.Listings.locate(QStringLiteral("Code"), i);
    m.EditListing();
    m.Listings.field(QStringLiteral("CurrPrice")).setAsInteger(400000 + round);
    m.Prop.field(QStringLiteral("Street")).setAsString(QStringLiteral("Road %1").arg(round));
    m.Vendor.field(QStringLiteral("Surname")).setAsString(QStringLiteral("Owner %1").arg(round));
    if (!m.Listings.post())
      throw std::runtime_error("a post was refused");
  }
  return t.nsecsElapsed() / 1e9;
}

void BM_PostAuditedVsUnaudited(benchmark::State &state) {
  useEngine(bench::engineArg(state));
  {
    db::Transaction tx(QStringLiteral("KIVO"));
    db::Table listed(QStringLiteral("ALTERATIONTABLEFIELDS"));
    listed.open();
    if (listed.isEmpty())
      for (const auto &[table, field] : {std::pair{"Listings", "CurrPrice"}, std::pair{"Listings", "Status"},
                                         std::pair{"Property", "Street"}, std::pair{"contact", "Surname"}})
        addRow(listed, {{"TableName", QLatin1String(table)}, {"FieldName", QLatin1String(field)}});
    tx.commit();
  }
  const auto runWith = [](bool audited, int first, int round) {
    kivoIni().writeBool(QStringLiteral("ListingEnquiry"), QStringLiteral("RecordAlterations"), audited);
    FreeListingEnquiryDataModule();
    T__dmListingEnquiry &m = CreateListingEnquiryDataModule();
    if (m.RecordAlterations() != audited)
      throw std::runtime_error("the audit switch was not read");
    const double seconds = postEdits(m, first, round);
    FreeListingEnquiryDataModule();
    return seconds;
  };
  double audited = 0, plain = 0;
  int round = 0;
  for (auto _ : state) {
    // The same listings both ways, alternating which goes first.
    ++round;
    const int first = 1 + (round * kPosts) % (kListings - kPosts);
    if (round % 2) {
      audited += runWith(true, first, round);
      plain += runWith(false, first, round + 1000);
    } else {
      plain += runWith(false, first, round + 1000);
      audited += runWith(true, first, round);
    }
  }
  if (db::CountRows(QStringLiteral("SELECT code FROM listingalterations"), QStringLiteral("KIVO")) == 0)
    state.SkipWithError("the audit wrote nothing");
  const double n = double(state.iterations());
  report(state, audited / n, plain / n, "audited", "unaudited");
  state.counters["audited_ms_per_post"] = audited / n / kPosts * 1000;
  state.counters["unaudited_ms_per_post"] = plain / n / kPosts * 1000;
  state.SetItemsProcessed(state.iterations() * kPosts);
}

// Where the calculated walk's time goes: the bare walk of LISTINGS, then each lookup its calculated
// fields make, done as the module does it (the property and the next open home read once per
// window of listings, the code lists kept), on its own (ms per 10,000 rows).
void BM_WalkPieces(benchmark::State &state) {
  useEngine(bench::engineArg(state));
  for (auto _ : state) {
    const auto timeIt = [&](const char *name, const std::function<void(db::Table &)> &perRow,
                            const db::Dataset::WindowEvent &perWindow = {}) {
      db::Table l(QStringLiteral("LISTINGS"));
      l.onFetchWindow = perWindow;
      l.open();
      QElapsedTimer t;
      t.start();
      for (l.first(); !l.eof(); l.next())
        perRow(l);
      state.counters[name] = t.nsecsElapsed() / 1e6;
    };
    timeIt("plain", [](db::Table &) {});
    // As the module looks them up now: the property's St_No, Street and Suburb for a window of
    // listings in one statement, the category description from the kept code list, the next open
    // homes of a window in one statement.
    db::WindowLookup prop(QStringLiteral("KIVO"),
                          QStringLiteral("SELECT code, st_no, street, suburb FROM property WHERE code IN (%1)"),
                          {db::FieldType::Alpha, db::FieldType::Alpha, db::FieldType::Alpha}, {});
    timeIt(
        "property",
        [&prop](db::Table &l) {
          if (const db::WindowLookup::Rows *found = prop.find(l.field(QStringLiteral("Property")).asInteger());
              found && !found->isEmpty())
            benchmark::DoNotOptimize(found->first().at(0).toString() + QLatin1Char(' ') +
                                     found->first().at(1).toString());
        },
        [&prop](db::Dataset &ds, const QList<db::Row> &rows) {
          prop.load(db::WindowLookup::codesOf(ds, rows, QStringLiteral("Property")));
        });
    timeIt("catdesc", [](db::Table &l) {
      CodeFunc().GetCodeDescription(QStringLiteral("CATEGORY"), l.field(QStringLiteral("Category")).asString());
    });
    timeIt("chattels", [](db::Table &l) {
      CodeFunc().DescribeCodes(QStringLiteral("CHATTELS"), l.field(QStringLiteral("Chattels")).asString(),
                               QStringLiteral(", "));
    });
    db::WindowLookup homes(QStringLiteral("KIVO"),
                           QStringLiteral("SELECT listing, date_, time_, duration FROM activity WHERE listing IN (%1) "
                                          "AND typeid = ? AND date_ >= ? ORDER BY listing, date_, kivo_rowid"),
                           {db::FieldType::Date, db::FieldType::Time, db::FieldType::Alpha}, {});
    const QVariant today = db::dialectOf(QStringLiteral("KIVO")).toStorage(db::FieldType::Date, kToday);
    timeIt(
        "nextoh",
        [&homes](db::Table &l) {
          if (const db::WindowLookup::Rows *found = homes.find(l.field(QStringLiteral("Code")).asInteger()))
            benchmark::DoNotOptimize(found->isEmpty());
        },
        [&homes, &today](db::Dataset &ds, const QList<db::Row> &rows) {
          homes.load(db::WindowLookup::codesOf(ds, rows, QStringLiteral("Code")), {QStringLiteral("O"), today});
        });
    // The picture fields are names only (no file is looked at): the folder names made once, the
    // trimmed Ref added to each.
    QStringList folders;
    for (int n = 2; n <= 19; ++n)
      folders << QStringLiteral("PIC%1/").arg(n);
    timeIt("pics", [&folders](db::Table &l) {
      const QString ref = l.field(QStringLiteral("Ref")).asString().trimmed();
      for (const QString &folder : std::as_const(folders))
        benchmark::DoNotOptimize(folder + ref);
    });
  }
}

void registerAll() {
  bench::registerPerEngine({{"WalkListingsBreakdown", BM_WalkPieces,
                             [](benchmark::internal::Benchmark *b, int engine) {
                               b->Arg(engine)->Iterations(1)->Unit(benchmark::kMillisecond);
                             }},
                            {"WalkListings10k", BM_WalkListings, bench::engineRuns(3)},
                            {"WalkListingEnquiry10k", BM_WalkListingEnquiry, bench::engineRuns(1)},
                            {"PostAuditedVsUnaudited", BM_PostAuditedVsUnaudited, bench::engineRuns(3)}});
}

void freeModules() {
  FreeListingEnquiryDataModule();
  Free_dmKivoGlobal();
  FreeCodeFunc();
  FreeUserPermission();
}

}  // namespace

int main(int argc, char **argv) { return bench::runBenchMain(argc, argv, registerAll, freeModules); }
