// The custom sort order worked out from the listings' open homes.
#include "data/listings/CustomSortOrder.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QHash>
#include <QSqlQuery>

#include <cmath>
#include <vector>

namespace kivo {

namespace CustomSortOrder {
// Listing codes are whole numbers kept as floating point; as keys they are whole numbers.
qint64 codeKey(double code) { return qint64(std::llround(code)); }
}  // namespace CustomSortOrder

int CalculateCustomSortFromOpenHomes(const QDate &today, const CustomSortProgress &progress) {
  using CustomSortOrder::codeKey;
  const QString alias = QStringLiteral("KIVO");
  db::Transaction tx(alias, db::Transaction::Mode::Immediate);

  // The first open home of each listing from today on, read inside the transaction, so no open
  // home written meanwhile by another workstation can be half taken. Read straight from the
  // statement: this runs over every activity of the office, and the earliest is kept per listing
  // as the rows come (no sort needed).
  const db::Dialect &dialect = db::dialectOf(alias);
  struct FirstOpenHome {
    QDate date;
    QTime time;
  };
  QHash<qint64, FirstOpenHome> first;
  {
    QSqlQuery homes =
        db::sql::run(db::connection(alias),
                     QStringLiteral("SELECT listing, date_, time_ FROM activity WHERE typeid = ? AND date_ >= ?"),
                     {QStringLiteral("O"), dialect.toStorage(db::FieldType::Date, today)}, QStringLiteral("ACTIVITY"));
    while (homes.next()) {
      const qint64 listing = codeKey(homes.value(0).toDouble());
      const QDate date = dialect.fromStorage(db::FieldType::Date, homes.value(1)).toDate();
      const QTime time = dialect.fromStorage(db::FieldType::Time, homes.value(2)).toTime();
      auto it = first.find(listing);
      // A missing time counts as midnight, as in the day number.
      const int msecs = time.isValid() ? time.msecsSinceStartOfDay() : 0;
      if (it == first.end())
        first.insert(listing, FirstOpenHome{date, time});
      else if (date < it->date ||
               (date == it->date && msecs < (it->time.isValid() ? it->time.msecsSinceStartOfDay() : 0)))
        *it = FirstOpenHome{date, time};
    }
  }

  struct Listing {
    double code;
    QVariant stored;
  };
  std::vector<Listing> rows;
  {
    QSqlQuery q = db::sql::run(db::connection(alias), QStringLiteral("SELECT code, customsort FROM listings"), {},
                               QStringLiteral("LISTINGS"));
    while (q.next())
      rows.push_back(Listing{q.value(0).toDouble(), q.value(1)});
  }
  const int total = int(rows.size());
  int done = 0, written = 0;
  db::sql::StatementCache statements(2);
  // Changed rows go out in batches, one statement each: a statement per listing costs several
  // times the work itself over an office's listings. The row version moves with the value, so a
  // workstation holding the listing in an edit finds the change at its post instead of writing
  // its old CustomSort back.
  constexpr int batchSize = 100;
  QVariantList cases, keys;
  auto flush = [&] {
    const int n = int(keys.size());
    if (n == 0)
      return;
    QString whens, in;
    for (int i = 0; i < n; ++i) {
      whens += QStringLiteral(" WHEN ? THEN CAST(? AS DOUBLE PRECISION)");
      in += i ? QStringLiteral(", ?") : QStringLiteral("?");
    }
    const QString update = QStringLiteral(
                               "UPDATE listings SET customsort = CASE code%1 END, "
                               "kivo_rowver = kivo_rowver + 1 WHERE code IN (%2)")
                               .arg(whens, in);
    statements.exec(alias, update, cases + keys, QStringLiteral("LISTINGS"));
    written += n;
    cases.clear();
    keys.clear();
  };
  for (const Listing &l : rows) {
    const auto found = first.constFind(codeKey(l.code));
    const double wanted = found == first.cend() ? noOpenHomeCustomSort : DayNumberOf(found->date, found->time);
    if (l.stored.isNull() || l.stored.toDouble() != wanted) {
      cases << l.code << wanted;
      keys << l.code;
      if (keys.size() == batchSize)
        flush();
    }
    if (progress)
      progress(++done, total);
  }
  flush();
  if (written > 0)
    db::ChangeNotifier::instance().announce(alias, QStringLiteral("LISTINGS"));
  tx.commit();
  return written;
}

void ClearCustomSortOrder() {
  db::ExecQuery(QStringLiteral("UPDATE listings SET customsort = NULL, kivo_rowver = kivo_rowver + 1"),
                QStringLiteral("KIVO"));
  db::ChangeNotifier::instance().announce(QStringLiteral("KIVO"), QStringLiteral("LISTINGS"));
}

}  // namespace kivo
