// A large office as the program meets one: 100,000 contacts (6% buyers with requirements, vendors,
// salespeople and solicitors, statuses and contact types from the office's own code lists),
// 60,000 properties, 20,000 listings on them in every status, 200,000 sales of those properties
// and 1,000,000 activities over twelve years, some still open. Every value comes from the row's
// counter inside the engine: nothing is pasted into the statements but the bound counts.
//
//   prepareDataTables();                    // a data folder as a first start leaves it
//   kivo::bench::fillLargeOffice("KIVO");   // then the office's rows
//
// SQLite copies are kept in the cache folder by largeOfficeCacheFile(): making one takes a while.
#pragma once

#include "common/schema/Tables.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QStandardPaths>

#include <cstdio>

namespace kivo::bench {

struct LargeOfficeSize {
  int contacts = 100000;
  int salespeople = 20;
  int solicitors = 40;
  int buyerPercent = 6;
  int vendorPercent = 20;
  int properties = 60000;
  int listings = 20000;
  int sales = 200000;
  int activities = 1000000;
  int years = 12;
};

namespace detail {

// Rows made by the engine from a counter. Both engines read "INSERT ... WITH RECURSIVE ... SELECT";
// only the date arithmetic differs.
inline void generateRows(const QString &alias, const QString &table, const QString &columns, const QString &values,
                         int count) {
  db::Query::execSql(alias,
                     QStringLiteral("INSERT INTO %1 (%2) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                    "FROM n WHERE i < :count) SELECT %3 FROM n")
                         .arg(table, columns, values),
                     {{QStringLiteral("count"), count}});
}

inline QString dayExpr(db::Engine engine, const QString &days) {
  return engine == db::Engine::SQLite ? QStringLiteral("date('2014-01-01', '+' || (%1) || ' days')").arg(days)
                                      : QStringLiteral("DATE '2014-01-01' + (%1)").arg(days);
}

// One of `texts` chosen by `index` (0-based, taken modulo their number).
inline QString pick(const QString &index, const QStringList &texts) {
  QString out = QStringLiteral("CASE (%1) %% %2").arg(index).arg(texts.size());
  out.replace(QStringLiteral("%%"), QStringLiteral("%"));
  for (int i = 0; i < texts.size(); ++i)
    out += QStringLiteral(" WHEN %1 THEN '%2'").arg(i).arg(texts[i]);
  return out + QStringLiteral(" END");
}

}  // namespace detail

inline void fillLargeOffice(const QString &alias, const LargeOfficeSize &n = {}) {
  using detail::dayExpr;
  using detail::generateRows;
  using detail::pick;
  const db::Engine engine = db::engineOf(alias);
  const int days = n.years * 365;
  // A listing reference "L000123" from a number.
  const auto refExpr = [engine](const QString &number) {
    return engine == db::Engine::SQLite ? QStringLiteral("'L' || substr('000000' || %1, -6, 6)").arg(number)
                                        : QStringLiteral("'L' || lpad(%1::text, 6, '0')").arg(number);
  };
  // Surnames as offices type them: mixed case, accents, blanks and apostrophes.
  const QString surname = pick(QStringLiteral("i / 7"),
                               {QStringLiteral("Smith"), QStringLiteral("Ngata"), QStringLiteral("O''Brien"),
                                QStringLiteral("van der Berg"), QStringLiteral("Te Whare"), QStringLiteral("Müller"),
                                QStringLiteral("Ōtaki"), QStringLiteral("Wong"), QStringLiteral("MacDonald"),
                                QStringLiteral("de la Cruz"), QStringLiteral("Patel"), QStringLiteral("brown")}) +
                          QStringLiteral(" || (i % 4000)");
  const QString suburb =
      pick(QStringLiteral("i"), {QStringLiteral("Ponsonby"), QStringLiteral("Grey Lynn"), QStringLiteral("Herne Bay"),
                                 QStringLiteral("Mt Eden"), QStringLiteral("Remuera"), QStringLiteral("Ōrākei"),
                                 QStringLiteral("Devonport"), QStringLiteral("Epsom")});
  const QString street = QStringLiteral("(i % 300) || ' ' || ") +
                         pick(QStringLiteral("i / 3"), {QStringLiteral("Kauri Road"), QStringLiteral("Jervois Road"),
                                                        QStringLiteral("Queen Street"), QStringLiteral("Rata Street"),
                                                        QStringLiteral("Great North Road")});
  QElapsedTimer t;
  t.start();
  db::Transaction tx(alias);
  // Salespeople first (codes 1..), then solicitors, buyers every 100/buyerPercent-th row, vendors.
  const int sp = n.salespeople, sol = n.salespeople + n.solicitors;
  generateRows(
      alias, QStringLiteral("contact"),
      QStringLiteral("code, linkcode, surname, tit_init, greeting, status, typeid, sper, stno, street, add1, ph1, "
                     "ph1type, email, lookingfor, price, bedrooms, category, location, entdate, changedate"),
      QStringLiteral(
          "i, CASE WHEN i <= %1 THEN 'SP' || i WHEN i <= %2 THEN 'SOL' || i END, %3, "
          "CASE WHEN i % 3 = 0 THEN 'Mr J' ELSE 'Ms A' END, CASE WHEN i % 3 = 0 THEN 'John' ELSE 'Anne' END, "
          "CASE WHEN i <= %1 THEN 'SP' WHEN i <= %2 THEN 'SOL' WHEN i % 11 = 0 THEN 'D' ELSE 'A' END, "
          "CASE WHEN i <= %2 THEN NULL WHEN i % %4 = 0 THEN %5 WHEN i % 100 < %6 THEN %7 END, "
          "'SP' || (1 + i % %1), (i % 300), %8, %9, '09 ' || (3000000 + i), 'H', "
          "CASE WHEN i % 4 <> 0 THEN 'person' || i || '@example.co.nz' END, "
          "CASE WHEN i % %4 = 0 THEN 'Family home, 3+ bedrooms' END, "
          "CASE WHEN i % %4 = 0 THEN 400000 + (i % 60) * 25000 END, "
          "CASE WHEN i % %4 = 0 THEN 1 + i % 5 END, CASE WHEN i % %4 = 0 THEN 'R' END, "
          "CASE WHEN i % %4 = 0 THEN %10 END, %11, %11")
          .arg(sp)
          .arg(sol)
          .arg(surname)
          .arg(100 / n.buyerPercent)
          .arg(pick(QStringLiteral("i"),
                    {QStringLiteral("BUY"), QStringLiteral("BUYH"), QStringLiteral("BUYF"), QStringLiteral("BUYI")}))
          .arg(n.vendorPercent)
          .arg(pick(QStringLiteral("i"),
                    {QStringLiteral("VEND"), QStringLiteral("VESA"), QStringLiteral("VEAP"), QStringLiteral("VEW")}))
          .arg(street, suburb, suburb)
          .arg(dayExpr(engine, QStringLiteral("i % %1").arg(days))),
      n.contacts);
  generateRows(alias, QStringLiteral("property"),
               QStringLiteral("code, st_no, street, suburb, beds, bathrooms, landarea, landareaunit, gv, rollno"),
               QStringLiteral("i, (i % 300), %1, %2, 1 + i % 5, 1 + i % 3, 300 + i % 900, 'M2', 500000 + (i % 80) * "
                              "10000, 1000000 + i")
                   .arg(street, suburb),
               n.properties);
  // Listings on the first properties; the vendor a vendor-type contact; every status in use.
  generateRows(
      alias, QStringLiteral("listings"),
      QStringLiteral("code, ref, property, vendor, status, statusdate, category, bedrooms, listdate, listprice, "
                     "currprice, listby, solictior, st_noshort, streetshort, suburbshort, creationdate, "
                     "changedate, hasphoto"),
      QStringLiteral("i, %10, i, %1 + 1 + (i * 5) %% %11, %2, %3, 'R', 1 + i % 5, %3, "
                     "400000 + (i % 90) * 10000, 400000 + (i % 90) * 10000, 'SP' || (1 + i % %4), "
                     "'SOL' || (%4 + 1 + i % %5), substr('' || (i % 300), 1, 6), substr(%6, 1, 12), "
                     "substr(%7, 1, 12), %3, %3, CASE WHEN i % 4 = 0 THEN %8 ELSE %9 END")
          .arg(sol)
          .arg(pick(QStringLiteral("i"),
                    {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("S"), QStringLiteral("S"),
                     QStringLiteral("S"), QStringLiteral("W"), QStringLiteral("P"), QStringLiteral("C")}))
          .arg(dayExpr(engine, QStringLiteral("(i * 7) % %1").arg(days)))
          .arg(sp)
          .arg(n.solicitors)
          .arg(street, suburb)
          .arg(engine == db::Engine::SQLite ? QStringLiteral("0") : QStringLiteral("false"),
               engine == db::Engine::SQLite ? QStringLiteral("1") : QStringLiteral("true"),
               refExpr(QStringLiteral("i")))
          .arg(n.contacts - sol)
          .replace(QStringLiteral("%%"), QStringLiteral("%")),
      n.listings);
  generateRows(alias, QStringLiteral("sales"),
               QStringLiteral("code, ref, property, vendor, buyer, saledate, saleprice, listdate, listprice, beds, "
                              "category, soldby, listby, source, streetshort"),
               QStringLiteral("i, CASE WHEN i % 10 = 0 THEN %6 ELSE 'RE' || i END, 1 + i % %1, %2 + i % 20000, "
                              "%2 + (i * 13) % 60000, %3, 400000 + (i % 120) * 10000, %3, 400000 + (i % 120) * 10000, "
                              "1 + i % 5, 'R', 'SP' || (1 + i % %4), 'SP' || (1 + i % %4), "
                              "CASE WHEN i % 10 = 0 THEN 'O' ELSE 'R' END, substr(%5, 1, 12)")
                   .arg(n.properties)
                   .arg(sol)
                   .arg(dayExpr(engine, QStringLiteral("i % %1").arg(days)))
                   .arg(sp)
                   .arg(street, refExpr(QStringLiteral("(1 + i % %1)").arg(n.listings))),
               n.sales);
  // Activities over the years, on contacts and listings; one in fifty still open, the open ones
  // mostly in the last year.
  generateRows(alias, QStringLiteral("activity"),
               QStringLiteral("sys_no, code, contact, listing, typeid, date_, description, completed, sper"),
               QStringLiteral("1, i, %1 + 1 + i % %2, CASE WHEN i % 3 = 0 THEN 0 ELSE 1 + i % %3 END, %4, "
                              "CASE WHEN i % 50 = 0 THEN %5 ELSE %6 END, 'Rang about the listing', "
                              "CASE WHEN i % 50 = 0 THEN 'N' ELSE 'Y' END, 'SP' || (1 + i % %7)")
                   .arg(sol)
                   .arg(n.contacts - sol)
                   .arg(n.listings)
                   .arg(pick(QStringLiteral("i"), {QStringLiteral("PH"), QStringLiteral("AP"), QStringLiteral("L"),
                                                   QStringLiteral("OH"), QStringLiteral("N")}))
                   .arg(dayExpr(engine, QStringLiteral("%1 - 365 + i % 400").arg(days)))
                   .arg(dayExpr(engine, QStringLiteral("(i * 31) % %1").arg(days)))
                   .arg(sp),
               n.activities);
  tx.commit();
  if (engine == db::Engine::PostgreSQL) {
    QSqlQuery analyze(db::connection(alias));  // no parameters: not prepared
    analyze.exec(QStringLiteral("ANALYZE"));
  } else {
    QSqlQuery analyze(db::connection(alias));
    analyze.exec(QStringLiteral("ANALYZE"));
  }
  std::fprintf(stderr, "large office made on %s in %.1f s\n", engine == db::Engine::SQLite ? "SQLite" : "PostgreSQL",
               t.elapsed() / 1000.0);
}

// Where a SQLite copy of the large office is kept between runs (shared by the benchmarks), by the
// schema version: data made for older descriptions is made again.
inline QString largeOfficeCacheFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/kivo-bench/large-office-v%1.sqlite").arg(schema::kSchemaVersion);
}

}  // namespace kivo::bench
