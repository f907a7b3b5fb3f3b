// Adding many activities through one open table.
#include "data/core/ActivityAdder.h"
#include "data/core/StdCalcFields.h"

#include "common/DataAliases.h"

#include "db/BDESupport.h"
#include "db/Collation.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <QMap>
#include <QScopeGuard>
#include <QSet>

#include <utility>

namespace kivo {

namespace ActivityAdder_ {

// Contacts named in one read of the activities already stored.
constexpr int kContactsPerRead = 500;

// An activity as the duplicate check compares it: the description in any case.
QString heldKey(int contact, int listing, const QDate &date, const QString &description) {
  return QStringLiteral("%1|%2|%3|%4")
      .arg(contact)
      .arg(listing)
      .arg(date.toString(Qt::ISODate), db::lowerText(description));
}

}  // namespace ActivityAdder_

TActivityAdder::TActivityAdder() = default;
TActivityAdder::~TActivityAdder() = default;

db::Table &TActivityAdder::table() {
  if (!m_table) {
    auto table = std::make_unique<db::Table>(QStringLiteral("activity"));
    table->setDatabaseName(kKivo);
    table->open();
    m_table = std::move(table);
  }
  return *m_table;
}

void TActivityAdder::fillRow(const Held &row) {
  db::Table &t = *m_table;
  t.append();
  t.field(QStringLiteral("Contact")).setAsInteger(row.contact);
  t.field(QStringLiteral("Listing")).setAsInteger(row.listing);
  t.field(QStringLiteral("TypeID")).setAsString(row.typeId);
  t.field(QStringLiteral("Description")).setAsString(row.description);
  t.field(QStringLiteral("Completed")).setYes(row.completed);
  t.field(QStringLiteral("ShowOn")).setYes(row.showOn);
  t.field(QStringLiteral("Date_")).setAsDate(row.date);
  if (row.time.isValid())
    t.field(QStringLiteral("Time_")).setValue(row.time);
  if (!m_systemNumber)
    m_systemNumber = db::GetFieldFromTable_Integer(QStringLiteral("SYSTEM"), QStringLiteral("Sys_No"));
  BeforePostActivity(t, *m_systemNumber);
}

bool TActivityAdder::AddDate(int contact, int listing, const QString &typeId, const QDate &date, bool showOn,
                             bool completed, const QString &description, const QTime &time) {
  db::Table &t = table();
  // The field keeps as many characters as it is wide: a longer description is looked for as it
  // was stored, or the same note would be added again every time.
  const Held row{contact,
                 listing,
                 typeId,
                 date,
                 showOn,
                 completed,
                 description.left(t.field(QStringLiteral("Description")).size()),
                 time};
  if (m_holding) {
    m_held.append(row);
    return true;
  }
  // SQLite: the check, the code and the row as one transaction, so each activity commits once
  // (the code's own step would commit too) and no other workstation adds the same activity
  // between the check and the write. PostgreSQL commits each statement on its own: a transaction
  // there would cost more round trips than it saves.
  std::optional<db::Transaction> tx;
  if (db::engineOf(t.databaseName()) == db::Engine::SQLite)
    tx.emplace(t.databaseName(), db::Transaction::Mode::Immediate);
  db::LocateOptions anyCase;
  anyCase.caseInsensitive = true;
  if (t.locate({QStringLiteral("Contact"), QStringLiteral("Listing"), QStringLiteral("Date_"),
                QStringLiteral("Description")},
               {contact, listing, date, row.description}, anyCase))
    return false;
  // A row that could not be posted is not left in the buffer for the next one.
  auto cancel = qScopeGuard([&t] {
    if (t.state() != db::DatasetState::Browse)
      db::restoreAfterScope(t, false, [&t] { t.cancel(); });
  });
  fillRow(row);
  if (!t.post())
    return false;
  if (tx)
    tx->commit();
  return true;
}

bool TActivityAdder::AddNow(int contact, int listing, const QString &typeId, bool showOn, bool completed,
                            const QString &description) {
  return AddDate(contact, listing, typeId, RuleNow().date(), showOn, completed, description);
}

int TActivityAdder::Flush() {
  using namespace ActivityAdder_;
  if (m_held.isEmpty())
    return 0;
  const QList<Held> held = std::exchange(m_held, {});
  db::Table &t = table();
  const QString alias = t.databaseName();
  const db::Dialect &dialect = db::dialectOf(alias);

  // The activities already stored for these contacts on these dates, read at once: those the
  // one-by-one check would have found (any case; a blank listing or description matches none).
  QMap<QDate, QList<int>> contactsOn;
  for (const Held &row : held) {
    QList<int> &contacts = contactsOn[row.date];
    if (!contacts.contains(row.contact))
      contacts << row.contact;
  }
  QSet<QString> stored;
  for (auto day = contactsOn.cbegin(); day != contactsOn.cend(); ++day) {
    const QList<int> &contacts = day.value();
    for (qsizetype from = 0; from < contacts.size(); from += kContactsPerRead) {
      const qsizetype count = std::min<qsizetype>(kContactsPerRead, contacts.size() - from);
      QStringList marks;
      for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral(":c%1").arg(i);
      db::Query found(alias);
      found.setSql(QStringLiteral("SELECT contact, listing, description FROM activity WHERE date_ = :date AND "
                                  "contact IN (%1)")
                       .arg(marks.join(QStringLiteral(", "))));
      found.setParam(QStringLiteral("date"), dialect.toStorage(db::FieldType::Date, day.key()));
      for (qsizetype i = 0; i < count; ++i)
        found.setParam(QStringLiteral("c%1").arg(i), contacts[from + i]);
      found.open();
      for (found.first(); !found.eof(); found.next()) {
        const db::Field listing = found.field(QStringLiteral("listing"));
        const db::Field description = found.field(QStringLiteral("description"));
        if (listing.isNull() || description.isNull())
          continue;
        stored.insert(heldKey(found.field(QStringLiteral("contact")).asInteger(), listing.asInteger(), day.key(),
                              description.asString()));
      }
    }
  }

  // The rest as AddDate posts them, in order, written together.
  QStringList fields;
  for (const db::FieldDef &f : t.fieldDefs())
    if (!f.calculated)
      fields << f.name;
  QList<QVariantList> rows;
  {
    const auto cancel = qScopeGuard([&t] {
      if (t.state() != db::DatasetState::Browse)
        db::restoreAfterScope(t, false, [&t] { t.cancel(); });
    });
    for (const Held &row : held) {
      const QString key = heldKey(row.contact, row.listing, row.date, row.description);
      if (stored.contains(key))
        continue;
      stored.insert(key);
      fillRow(row);
      QVariantList values;
      values.reserve(fields.size());
      for (const QString &name : std::as_const(fields))
        values << t.field(name).value();
      rows << values;
      t.cancel();
    }
  }
  return rows.isEmpty() ? 0 : t.appendRecords(fields, rows);
}

}  // namespace kivo
