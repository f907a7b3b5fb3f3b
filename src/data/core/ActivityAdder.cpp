// Adding many activities through one open table.
#include "data/core/ActivityAdder.h"
#include "data/core/StdCalcFields.h"

#include "common/DataAliases.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <QScopeGuard>

namespace kivo {

TActivityAdder::TActivityAdder() = default;
TActivityAdder::~TActivityAdder() = default;

bool TActivityAdder::AddDate(int contact, int listing, const QString &typeId, const QDate &date, bool showOn,
                             bool completed, const QString &description, const QTime &time) {
  if (!m_table) {
    auto table = std::make_unique<db::Table>(QStringLiteral("activity"));
    table->setDatabaseName(kKivo);
    table->open();
    m_table = std::move(table);
  }
  db::Table &t = *m_table;
  // SQLite: the check, the code and the row as one transaction, so each activity commits once
  // (the code's own step would commit too) and no other workstation adds the same activity
  // between the check and the write. PostgreSQL commits each statement on its own: a transaction
  // there would cost more round trips than it saves.
  std::optional<db::Transaction> tx;
  if (db::engineOf(t.databaseName()) == db::Engine::SQLite)
    tx.emplace(t.databaseName(), db::Transaction::Mode::Immediate);
  // The field keeps as many characters as it is wide: a longer description is looked for as it
  // was stored, or the same note would be added again every time.
  const QString stored = description.left(t.field(QStringLiteral("Description")).size());
  db::LocateOptions anyCase;
  anyCase.caseInsensitive = true;
  if (t.locate({QStringLiteral("Contact"), QStringLiteral("Listing"), QStringLiteral("Date_"),
                QStringLiteral("Description")},
               {contact, listing, date, stored}, anyCase))
    return false;
  // A row that could not be posted is not left in the buffer for the next one.
  auto cancel = qScopeGuard([&t] {
    if (t.state() != db::DatasetState::Browse)
      db::restoreAfterScope(t, false, [&t] { t.cancel(); });
  });
  t.append();
  t.field(QStringLiteral("Contact")).setAsInteger(contact);
  t.field(QStringLiteral("Listing")).setAsInteger(listing);
  t.field(QStringLiteral("TypeID")).setAsString(typeId);
  t.field(QStringLiteral("Description")).setAsString(stored);
  t.field(QStringLiteral("Completed")).setYes(completed);
  t.field(QStringLiteral("ShowOn")).setYes(showOn);
  t.field(QStringLiteral("Date_")).setAsDate(date);
  if (time.isValid())
    t.field(QStringLiteral("Time_")).setValue(time);
  if (!m_systemNumber)
    m_systemNumber = db::GetFieldFromTable_Integer(QStringLiteral("SYSTEM"), QStringLiteral("Sys_No"));
  BeforePostActivity(t, *m_systemNumber);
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

}  // namespace kivo
