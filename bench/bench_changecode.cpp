// A salesperson's "Change Code" on both engines over 1,000,000 activities and 100,000 contacts
// (KIVO_BENCH_CHANGECODE_ACTIVITIES and KIVO_BENCH_CHANGECODE_CONTACTS set other numbers), with
// 20,000 listings and sales and a few rows in each office table; one salesperson in five owns
// each kind of row.
//
// Each run renames the code with every conversion answered Yes: one transaction of the pending
// edits (none here), one statement per table and the new LinkCode. Against it: hand-written
// bound UPDATEs of the same columns, one per column, in one transaction on the raw driver. The
// two take turns (AB to CD through the operation, CD back to AB by hand), so each moves the same
// rows. Target: within 1.5x.
#include "BenchDb.h"

#include "data/contacts/SperCodeChange.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"

#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>

using namespace kivo;

namespace {

constexpr int kListings = 20000;
constexpr int kSales = 20000;
constexpr int kOfficeRows = 500;
const char *const kSpers[] = {"AB", "JB", "MR", "TS", "AL"};
const char *const kOfficeTables[] = {"DebtorsHeader",     "DebtorsItems",        "RsSale",  "SperCom",
                                     "SperInvoiceHeader", "SperInvoiceRecovery", "ACTIVITY"};
// The salesperson renamed: contact 1, LinkCode "AB" (and back).
constexpr int kRenamed = 1;
const QString kFirst = QStringLiteral("AB");
const QString kSecond = QStringLiteral("CD");

std::optional<db::Engine> g_engine;

int envCount(const char *name, int fallback) {
  const int n = qEnvironmentVariableIntValue(name);
  return n > 0 ? n : fallback;
}
int activityRows() { return envCount("KIVO_BENCH_CHANGECODE_ACTIVITIES", 1000000); }
int contactRows() { return envCount("KIVO_BENCH_CHANGECODE_CONTACTS", 100000); }

const QString &kivoAlias() {
  static const QString alias = QStringLiteral("KIVO");
  return alias;
}

void fill() {
  db::Transaction tx(kivoAlias());
  db::sql::StatementCache cache;
  const QString contact =
      QStringLiteral("INSERT INTO contact (code, surname, tit_init, sper, status, linkcode) VALUES (?, ?, ?, ?, ?, ?)");
  for (int c = 1; c <= contactRows(); ++c) {
    const bool salesperson = c <= 5;
    cache.exec(kivoAlias(), contact,
               {c, QStringLiteral("Surname %1").arg(c), QStringLiteral("A"), kSpers[c % 5],
                salesperson ? QVariant(QStringLiteral("SP")) : QVariant(QString()),
                salesperson ? QVariant(QString::fromLatin1(kSpers[c - 1])) : QVariant(QString())});
  }
  const QString activity = QStringLiteral(
      "INSERT INTO activity (sys_no, code, contact, typeid, description, completed, sper) VALUES (?, ?, ?, ?, ?, ?, "
      "?)");
  for (int k = 1; k <= activityRows(); ++k)
    cache.exec(kivoAlias(), activity,
               {1, k, 1 + k % contactRows(), QStringLiteral("T"), QStringLiteral("Follow up %1").arg(k % 1000),
                k % 10 == 0 ? "N" : "Y", kSpers[(k / 7) % 5]});
  const QString listing = QStringLiteral("INSERT INTO listings (code, ref, listby, listby2) VALUES (?, ?, ?, ?)");
  for (int l = 1; l <= kListings; ++l)
    cache.exec(kivoAlias(), listing, {l, QStringLiteral("R%1").arg(l), kSpers[l % 5], kSpers[(l / 5) % 5]});
  const QString sale = QStringLiteral("INSERT INTO sales (code, soldby) VALUES (?, ?)");
  for (int s = 1; s <= kSales; ++s)
    cache.exec(kivoAlias(), sale, {s, kSpers[s % 5]});
  for (const char *table : kOfficeTables) {
    if (QLatin1String(table) == QLatin1String("ACTIVITY"))
      continue;
    const QString office = QStringLiteral("INSERT INTO %1 (sper) VALUES (?)").arg(QString::fromLatin1(table));
    for (int r = 0; r < kOfficeRows; ++r)
      cache.exec(kivoAlias(), office, {kSpers[r % 5]});
  }
  for (int a = 0; a < 5; ++a) {
    cache.exec(kivoAlias(),
               QStringLiteral("INSERT INTO agentcodetranslation (externalagentname, vendaraagentcode) "
                              "VALUES (?, ?)"),
               {QStringLiteral("Agent %1").arg(a), kSpers[a]});
    cache.exec(kivoAlias(), QStringLiteral("INSERT INTO spers (linkcode) VALUES (?)"), {kSpers[a]});
    cache.exec(kivoAlias(), QStringLiteral("INSERT INTO password (username, password) VALUES (?, ?)"),
               {kSpers[a], QStringLiteral("x")});
  }
  tx.commit();
  db::sql::run(db::connection(kivoAlias()), QStringLiteral("ANALYZE"));
}

void useEngine(db::Engine e) {
  if (g_engine == e)
    return;
  bench::freshKivoDatabase(e);
  fill();
  if (!UserPermission())
    CreateUserPermission([] { return QDateTime::currentDateTime(); });
  // Only the office may change codes.
  UserPermission()->SperCode = QStringLiteral("O");
  g_engine = e;
}

// The operation, every question answered Yes.
void layerChange(const QString &from, const QString &to) {
  SperCodeChange change(SPSolMode::Salespeople, kRenamed, from);
  SperCodeConversions all;
  all.Listings = all.SalesHistory = all.Contacts = all.Activity = all.OfficeTables = true;
  change.Apply(to, all);
}

// The same columns by hand: one bound UPDATE per column, one transaction.
void rawChange(const QString &from, const QString &to) {
  static const char *const columns[][2] = {
      {"listings", "listby"},    {"listings", "listby2"},       {"sales", "soldby"},
      {"contact", "sper"},       {"activity", "sper"},          {"agentcodetranslation", "vendaraagentcode"},
      {"debtorsheader", "sper"}, {"debtorsitems", "sper"},      {"rssale", "sper"},
      {"spercom", "sper"},       {"sperinvoiceheader", "sper"}, {"sperinvoicerecovery", "sper"},
      {"spers", "linkcode"},     {"password", "username"}};
  QSqlDatabase db = db::connection(kivoAlias());
  if (!db.transaction())
    throw std::runtime_error("the raw transaction did not start");
  for (const auto &c : columns)
    db::sql::run(db, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(QLatin1String(c[0]), QLatin1String(c[1])),
                 {to, from});
  db::sql::run(db, QStringLiteral("UPDATE contact SET linkcode = ? WHERE code = ?"), {to, kRenamed});
  if (!db.commit())
    throw std::runtime_error("the raw transaction did not commit");
}

// Rows whose salesperson is `code` in the columns both sides change.
int holding(const QString &code) {
  const QSqlDatabase db = db::connection(kivoAlias());
  int n = 0;
  for (const char *sql :
       {"SELECT count(*) FROM activity WHERE sper = ?", "SELECT count(*) FROM contact WHERE sper = ?",
        "SELECT count(*) FROM listings WHERE listby = ?", "SELECT count(*) FROM sales WHERE soldby = ?",
        "SELECT count(*) FROM spers WHERE linkcode = ?"})
    n += db::sql::scalar(db, QString::fromLatin1(sql), {code}).toInt();
  return n;
}

double loadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void BM_ChangeCode(benchmark::State &state) {
  useEngine(bench::engineArg(state));
  const int moved = holding(kFirst);
  double layer = 1e30, raw = 1e30;
  bool agree = true;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    layerChange(kFirst, kSecond);
    layer = std::min(layer, t.nsecsElapsed() / 1e9);
    state.PauseTiming();
    agree = agree && holding(kFirst) == 0 && holding(kSecond) == moved;
    state.ResumeTiming();
    t.restart();
    rawChange(kSecond, kFirst);
    raw = std::min(raw, t.nsecsElapsed() / 1e9);
    state.PauseTiming();
    agree = agree && holding(kSecond) == 0 && holding(kFirst) == moved;
    state.ResumeTiming();
  }
  if (!agree || moved == 0)
    state.SkipWithError("the operation and the raw statements did not move the same rows");
  state.counters["layer_ms"] = layer * 1000;
  state.counters["raw_ms"] = raw * 1000;
  state.counters["ratio"] = raw > 0 ? layer / raw : 0;
  state.counters["rows_moved"] = moved;
  state.counters["load"] = loadAverage();
}

void registerAll() { bench::registerPerEngine("ChangeCode", BM_ChangeCode, bench::engineRuns(3)); }

}  // namespace

int main(int argc, char **argv) { return bench::runBenchMain(argc, argv, registerAll, FreeUserPermission); }
