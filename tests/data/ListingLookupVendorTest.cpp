// The listing picker's list joins each listing to its vendor: listings.Vendor, a number, holds the
// contact's code. Every listing is listed, read whole or in windows; its vendor's surname is that of
// the contact whose code the vendor equals exactly (blank when none does), and the engine finds that
// contact by its key.
#include "data/DataFixture.h"

#include "data/core/LookupQueries.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Sql.h"
#include "db/WindowedList.h"

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>

namespace kivo {
namespace {
namespace listing_lookup_vendor_test {

using test::ShellTest;

class ListingLookupVendor : public ShellTest {};

QList<int> sorted(QList<int> codes) {
  std::sort(codes.begin(), codes.end());
  return codes;
}

TEST_F(ListingLookupVendor, ListsTheListingsWhoseVendorEqualsAContactsCode) {
  struct VendorCase {
    int listing;
    double vendor;
    int contact;  // a contact of this code is added; 0: none
    bool matched;
  };
  const QList<VendorCase> cases{
      {11, 2147483647.0, 2147483647, true},
      {12, -2147483648.0, -2147483647 - 1, true},
      {13, -7.0, -7, true},
      {14, 300.0, 300, true},
      {15, 2014.5, 2014, false},
      {16, 2015.000001, 2015, false},
      {17, 2147483648.0, 0, false},
      {18, 4294967303.0, 7, false},
      {19, -1e20, 0, false},
      {20, 1e300, 0, false},
      {21, 0.0, 0, false},
      {22, 999.0, 0, false},
  };
  QList<int> expected;
  QMap<int, QString> surnames;
  for (const VendorCase &c : cases) {
    addRow("PROPERTY", {{"Code", 1000 + c.listing}, {"Street", QStringLiteral("Street %1").arg(c.listing)}});
    if (c.contact != 0)
      addRow("CONTACT", {{"Code", c.contact}, {"Surname", QStringLiteral("Vendor %1").arg(c.listing)}});
    addRow("LISTINGS", {{"Code", c.listing},
                        {"Ref", QStringLiteral("V%1").arg(c.listing)},
                        {"Property", 1000 + c.listing},
                        {"Vendor", c.vendor},
                        {"Status", "A"}});
    expected << c.listing;
    surnames.insert(c.listing, c.matched ? QStringLiteral("Vendor %1").arg(c.listing) : QString());
  }
  // A listing with no vendor at all.
  addRow("PROPERTY", {{"Code", 1030}, {"Street", "Side Street"}});
  addRow("LISTINGS", {{"Code", 30}, {"Ref", "V30"}, {"Property", 1030}, {"Status", "A"}});
  expected << 30;
  surnames.insert(30, QString());

  for (const ListingSearchOn searchOn : {ListingSearchOn::Street, ListingSearchOn::Vendor, ListingSearchOn::Ref}) {
    SCOPED_TRACE(ListingSearchField(searchOn).toStdString());
    const LookupSql sql = ListingLookupSql(searchOn, ListingShow::All, QString());
    db::Query whole;
    whole.setSql(sql.sql);
    whole.open();
    QList<int> read;
    for (whole.first(); !whole.eof(); whole.next()) {
      read << whole.field("Code").asInteger();
      EXPECT_EQ(whole.field("Surname").asString(), surnames.value(read.last())) << read.last();
    }
    EXPECT_EQ(sorted(read), expected);

    for (const bool held : {true, false}) {
      SCOPED_TRACE(held ? "held" : "keyset");
      db::WindowedList list;
      SetLookupListSource(list, ListingLookupSource(searchOn, ListingShow::All, QString()));
      list.setHoldOrder(held);
      list.open();
      EXPECT_EQ(list.recordCount(), expected.size());
      QList<int> windowed;
      for (list.first(); !list.eof(); list.next())
        windowed << list.field("Code").asInteger();
      EXPECT_EQ(windowed, read);
    }
  }
}

// The plan of the whole list's statement: the vendor is found in contact's primary index
// (SQLite: "SEARCH contact USING INDEX contact__primary (code=?)"; PostgreSQL: an index scan of
// contact__primary whose next line is its "Index Cond"), other ways of joining turned off so that
// the index is taken wherever it can serve.
TEST_F(ListingLookupVendor, TheVendorIsFoundByTheContactsKey) {
  const QSqlDatabase kivo = db::connection(QStringLiteral("KIVO"));
  const bool sqlite = db::engineOf(QStringLiteral("KIVO")) == db::Engine::SQLite;
  const QStringList otherWays{QStringLiteral("enable_seqscan"), QStringLiteral("enable_hashjoin"),
                              QStringLiteral("enable_mergejoin"), QStringLiteral("enable_bitmapscan")};
  for (const ListingSearchOn searchOn : {ListingSearchOn::Street, ListingSearchOn::Ref}) {
    SCOPED_TRACE(ListingSearchField(searchOn).toStdString());
    const LookupSql sql = ListingLookupSql(searchOn, ListingShow::All, QString());
    if (!sqlite)
      for (const QString &way : otherWays)
        db::sql::run(kivo, QStringLiteral("SET %1 = off").arg(way));
    QSqlQuery q(kivo);
    ASSERT_TRUE(q.exec((sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) + sql.sql))
        << q.lastError().text().toStdString();
    QStringList plan;
    while (q.next())
      plan << q.value(sqlite ? 3 : 0).toString();
    if (!sqlite)
      for (const QString &way : otherWays)
        db::sql::run(kivo, QStringLiteral("RESET %1").arg(way));
    bool lookedUp = false;
    for (qsizetype i = 0; i < plan.size(); ++i)
      if (plan[i].contains(QStringLiteral("contact__primary")))
        lookedUp = lookedUp || (sqlite ? plan[i].contains(QStringLiteral("(code=?)"))
                                       : i + 1 < plan.size() && plan[i + 1].contains(QStringLiteral("Index Cond")));
    EXPECT_TRUE(lookedUp) << plan.join(QLatin1Char('\n')).toStdString();
  }
}

}  // namespace listing_lookup_vendor_test
}  // namespace
}  // namespace kivo
