// Scoped transactions with savepoints for nesting.
#include "db/Transaction.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Sql.h"

namespace kivo::db {

Transaction::Transaction(const QString &alias, Mode mode) : m_alias(alias) {
  QSqlDatabase db = connection(alias);
  int &depth = detail::transactionDepth(alias);
  if (depth == 0) {
    const bool immediate = mode == Mode::Immediate && engineOf(alias) == Engine::SQLite;
    sql::run(db, immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    detail::pendingAnnouncements(alias).clear();
  } else {
    sql::run(db, QStringLiteral("SAVEPOINT kivo_sp%1").arg(depth + 1));
  }
  m_level = ++depth;
  m_open = true;
}

Transaction::~Transaction() {
  if (!m_open)
    return;
  try {
    rollback();
  } catch (const DbError &e) {
    qWarning("Rollback failed on %s: %s", qPrintable(m_alias), e.what());
  }
}

void Transaction::commit() {
  if (!m_open)
    throw DbError(DbErrorKind::State, QStringLiteral("The transaction is no longer open"));
  int &depth = detail::transactionDepth(m_alias);
  if (depth != m_level)
    throw DbError(DbErrorKind::State, QStringLiteral("An inner transaction is still open"));
  QSqlDatabase db = connection(m_alias);
  if (m_level == 1)
    sql::run(db, QStringLiteral("COMMIT"));
  else
    sql::run(db, QStringLiteral("RELEASE SAVEPOINT kivo_sp%1").arg(m_level));
  m_open = false;
  --depth;
  if (depth == 0) {
    const QStringList tables = detail::pendingAnnouncements(m_alias);
    detail::pendingAnnouncements(m_alias).clear();
    for (const QString &t : tables)
      ChangeNotifier::instance().announce(m_alias, t);
  }
}

void Transaction::rollback() {
  if (!m_open)
    return;
  m_open = false;
  int &depth = detail::transactionDepth(m_alias);
  depth = m_level - 1;
  QSqlDatabase db = connection(m_alias);
  if (m_level == 1) {
    detail::pendingAnnouncements(m_alias).clear();
    sql::run(db, QStringLiteral("ROLLBACK"));
  } else {
    sql::run(db, QStringLiteral("ROLLBACK TO SAVEPOINT kivo_sp%1").arg(m_level));
    sql::run(db, QStringLiteral("RELEASE SAVEPOINT kivo_sp%1").arg(m_level));
  }
}

}  // namespace kivo::db
