// The phone search ("Lookup By Phone") and the old contact lookup restricted by a status, over
// 100,000 contacts on each engine: the statements as the forms run them (the statuses found first),
// opened and read to the last row, against the same LIKE asked of every contact (the phone search
// on PostgreSQL with the planner kept off the indexes, as it was before there were any to use).
// The plans are printed to stderr once.
#include "BenchDb.h"
#include "LargeOffice.h"

#include "common/schema/ContactSearch.h"
#include "data/core/LookupQueries.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Sql.h"

#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

using kivo::LookupSql;
using kivo::db::Engine;

constexpr int kContacts = 100000;
// Fragments typed into the phone search: one digit, two, an exchange, a whole number, none found.
const QStringList kFragments{"3", "30", "304", "3012345", "99999"};
// The statuses the lookup is restricted to: the salespeople ("SP", few) and the active ("A", most).
const QStringList kStatuses{"SP", "A"};

void prepare(Engine engine) {
  static std::map<Engine, bool> filled;
  if (filled[engine]) {
    kivo::db::closeConnections();
    kivo::bench::databases().configure(QStringLiteral("KIVO"), engine);
    return;
  }
  kivo::bench::freshKivoDatabase(engine);
  // PhoneSearch as the contact rules leave it: the digits of each number, blank-separated.
  kivo::bench::detail::generateRows(
      QStringLiteral("KIVO"), QStringLiteral("contact"), QStringLiteral("code, surname, status, sper, phonesearch"),
      QStringLiteral("i, 'Name' || (i % 4000), CASE WHEN i <= 20 THEN 'SP' WHEN i <= 60 THEN 'SOL' WHEN i % 11 = 0 "
                     "THEN 'D' ELSE 'A' END, 'SP' || (1 + i % 20), '09' || (3000000 + i) || ' 021' || (500000 + i)"),
      kContacts);
  if (engine == Engine::PostgreSQL)
    kivo::db::sql::run(kivo::db::connection(QStringLiteral("KIVO")), QStringLiteral("ANALYZE contact"));
  filled[engine] = true;
}

int readAll(const LookupSql &sql) {
  kivo::db::Query q;
  q.setSql(sql.sql);
  for (auto it = sql.params.cbegin(); it != sql.params.cend(); ++it)
    q.setParam(it.key(), it.value());
  q.open();
  int rows = 0;
  for (q.first(); !q.eof(); q.next())
    ++rows;
  return rows;
}

// The same statement with the planner kept off the indexes (PostgreSQL), inside a transaction
// that puts the settings back.
int readAllScanning(const LookupSql &sql) {
  const QSqlDatabase db = kivo::db::connection(QStringLiteral("KIVO"));
  if (kivo::db::engineOf(QStringLiteral("KIVO")) != Engine::PostgreSQL)
    return readAll(sql);
  kivo::db::sql::run(db, QStringLiteral("BEGIN"));
  kivo::db::sql::run(db, QStringLiteral("SET LOCAL enable_bitmapscan = off"));
  kivo::db::sql::run(db, QStringLiteral("SET LOCAL enable_indexscan = off"));
  kivo::db::sql::run(db, QStringLiteral("SET LOCAL enable_indexonlyscan = off"));
  const int rows = readAll(sql);
  kivo::db::sql::run(db, QStringLiteral("ROLLBACK"));
  return rows;
}

void printPlan(const char *what, const LookupSql &sql) {
  const bool sqlite = kivo::db::engineOf(QStringLiteral("KIVO")) == Engine::SQLite;
  QString text = (sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) + sql.sql;
  // The bench's own values written in as literals: PostgreSQL's driver cannot prepare an EXPLAIN.
  for (;;) {
    const int at = text.indexOf(QLatin1Char(':'));
    if (at < 0)
      break;
    int end = at + 1;
    while (end < text.size() && (text[end].isLetterOrNumber() || text[end] == QLatin1Char('_')))
      ++end;
    const QString value = sql.params.value(text.mid(at + 1, end - at - 1)).toString();
    text.replace(
        at, end - at,
        QLatin1Char('\'') + QString(value).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''));
  }
  QSqlQuery q(kivo::db::connection(QStringLiteral("KIVO")));
  if (!q.exec(text)) {
    std::fprintf(stderr, "-- %s: no plan\n", what);
    return;
  }
  std::fprintf(stderr, "-- %s (%s)\n", what, sqlite ? "SQLite" : "PostgreSQL");
  while (q.next())
    std::fprintf(stderr, "   %s\n", qPrintable(q.value(sqlite ? 3 : 0).toString()));
}

void BM_PhoneSearch(benchmark::State &state) {
  const Engine engine = kivo::bench::engineArg(state);
  prepare(engine);
  const bool fullText = engine == Engine::SQLite && kivo::schema::contactSearchStands(QStringLiteral("KIVO"));
  printPlan("phone search, 304", kivo::PhoneLookupSql(QStringLiteral("304"), fullText));
  for (auto _ : state) {
    for (const QString &digits : kFragments) {
      int rows = 0, scanned = 0;
      const double indexed = kivo::bench::bestOf3([&] { rows = readAll(kivo::PhoneLookupSql(digits, fullText)); });
      const double scan = kivo::bench::bestOf3([&] { scanned = readAllScanning(kivo::PhoneLookupSql(digits, false)); });
      if (rows != scanned)
        state.SkipWithError("the phone search and the scan disagree");
      state.counters["ms_" + digits.toStdString()] = indexed * 1000;
      state.counters["scan_ms_" + digits.toStdString()] = scan * 1000;
      state.counters["rows_" + digits.toStdString()] = rows;
    }
  }
}

void BM_StatusRestriction(benchmark::State &state) {
  const Engine engine = kivo::bench::engineArg(state);
  prepare(engine);
  printPlan("old contact lookup, status SP",
            kivo::OldContactLookupSql(kivo::ContactSearchOn::Surname, QStringLiteral("SP"), QString(), QString(),
                                      kivo::ContactStatusesHolding(QStringLiteral("SP"))));
  for (auto _ : state) {
    for (const QString &status : kStatuses) {
      int rows = 0, scanned = 0;
      const double indexed = kivo::bench::bestOf3([&] {
        rows = readAll(kivo::OldContactLookupSql(kivo::ContactSearchOn::Surname, status, QString(), QString(),
                                                 kivo::ContactStatusesHolding(status)));
      });
      const double scan = kivo::bench::bestOf3([&] {
        scanned = readAll(kivo::OldContactLookupSql(kivo::ContactSearchOn::Surname, status, QString(), QString()));
      });
      if (rows != scanned)
        state.SkipWithError("the restriction and the plain LIKE disagree");
      state.counters["ms_" + status.toStdString()] = indexed * 1000;
      state.counters["like_ms_" + status.toStdString()] = scan * 1000;
      state.counters["rows_" + status.toStdString()] = rows;
    }
  }
}

void registerAll() {
  kivo::bench::registerPerEngine({{"PhoneSearch100k", BM_PhoneSearch, kivo::bench::engineRuns(1)},
                                  {"OldLookupStatus100k", BM_StatusRestriction, kivo::bench::engineRuns(1)}});
}

}  // namespace

int main(int argc, char **argv) { return kivo::bench::runBenchMain(argc, argv, registerAll); }
