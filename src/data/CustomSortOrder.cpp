// The custom sort order worked out from the listings' open homes.
#include "data/CustomSortOrder.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QHash>

#include <cmath>

namespace kivo {

namespace CustomSortOrder {
// Listing codes are whole numbers kept as floating point; as keys they are whole numbers.
qint64 codeKey(double code) { return qint64(std::llround(code)); }
}  // namespace CustomSortOrder

int CalculateCustomSortFromOpenHomes(const QDate &today, const CustomSortProgress &progress) {
  using CustomSortOrder::codeKey;
  const QString alias = QStringLiteral("KIVO");
  db::Transaction tx(alias, db::Transaction::Mode::Immediate);

  // The first open home of each listing from today on: rows in (listing, date, time) order, the
  // first of each listing wins. Read inside the transaction, so no open home written meanwhile
  // by another workstation can be half taken.
  db::Query homes(alias);
  homes.setSql(
      QStringLiteral("SELECT listing, date_, time_ FROM activity WHERE typeid = :type AND date_ >= :today "
                     "ORDER BY listing, date_, time_"));
  homes.declareField(QStringLiteral("listing"), db::FieldType::Number);
  homes.declareField(QStringLiteral("date_"), db::FieldType::Date);
  homes.declareField(QStringLiteral("time_"), db::FieldType::Time);
  homes.setParam(QStringLiteral("type"), QStringLiteral("O"));
  homes.setParam(QStringLiteral("today"), today);
  homes.open();
  QHash<qint64, double> first;
  for (homes.first(); !homes.eof(); homes.next()) {
    const qint64 listing = codeKey(homes.field(QStringLiteral("listing")).asFloat());
    if (!first.contains(listing))
      first.insert(listing, DayNumberOf(homes.field(QStringLiteral("date_")).asDate(),
                                        homes.field(QStringLiteral("time_")).asTime()));
  }
  homes.close();

  db::Query listings(alias);
  listings.setSql(QStringLiteral("SELECT code, customsort FROM listings ORDER BY code"));
  listings.declareField(QStringLiteral("code"), db::FieldType::Number);
  listings.declareField(QStringLiteral("customsort"), db::FieldType::Number);
  listings.open();
  const int total = listings.recordCount();
  int done = 0, written = 0;
  db::sql::StatementCache statements(1);
  // The row version moves with the value, so a workstation holding the listing in an edit finds
  // the change at its post instead of writing its old CustomSort back.
  const QString update =
      QStringLiteral("UPDATE listings SET customsort = ?, kivo_rowver = kivo_rowver + 1 WHERE code = ?");
  for (listings.first(); !listings.eof(); listings.next()) {
    const double code = listings.field(QStringLiteral("code")).asFloat();
    const double wanted = first.value(codeKey(code), noOpenHomeCustomSort);
    const QVariant stored = listings.field(QStringLiteral("customsort")).value();
    if (stored.isNull() || stored.toDouble() != wanted) {
      statements.exec(alias, update, {wanted, code}, QStringLiteral("LISTINGS"));
      ++written;
    }
    if (progress)
      progress(++done, total);
  }
  listings.close();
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
