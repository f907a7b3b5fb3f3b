// Bound statement execution with the layer's error reporting.
#include "db/Sql.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/StatementCount.h"

#include <QSqlError>

namespace kivo::db::sql {

namespace {

// PostgreSQL's driver prepares through PREPARE, which takes no DDL: a statement without values
// (schema changes, transaction control) runs directly. Values are always bound.
// `notRun` tells a failure to prepare, which ran nothing.
bool runOn(QSqlQuery &q, const QString &statement, const QVariantList &values, bool &notRun) {
  q.setForwardOnly(true);
  notRun = false;
  if (values.isEmpty()) {
    detail::noteStatementRun(statement);
    return q.exec(statement);
  }
  detail::noteStatementPrepared();
  if (!q.prepare(statement)) {
    notRun = true;
    return false;
  }
  for (const QVariant &v : values)
    q.addBindValue(v);
  detail::noteStatementRun(statement);
  return q.exec();
}

}  // namespace

QSqlQuery run(const QSqlDatabase &db, const QString &statement, const QVariantList &values, const QString &table) {
  detail::checkWritable(db, statement, table);
  QSqlError error;
  bool notRun = false;
  {
    QSqlQuery q(db);
    if (runOn(q, statement, values, notRun))
      return q;
    error = q.lastError();
  }
  // The connection was lost: once more on a new one, when that is safe.
  if (const QSqlDatabase again = detail::reopenForRetry(db, error, statement, notRun); again.isValid()) {
    QSqlQuery q(again);
    if (runOn(q, statement, values, notRun))
      return q;
    throw detail::statementError(again, q.lastError(), table);
  }
  throw detail::statementError(db, error, table);
}

QVariant scalar(const QSqlDatabase &db, const QString &statement, const QVariantList &values, const QString &table) {
  QSqlQuery q = run(db, statement, values, table);
  return q.next() ? q.value(0) : QVariant();
}

QSqlQuery &StatementCache::prepared(const QString &alias, const QString &statement, const QString &table) {
  QSqlDatabase db = connection(alias);
  const int generation = detail::schemaGeneration();
  if (m_connection != db.connectionName() || m_schemaGeneration != generation) {
    m_statements.clear();
    m_connection = db.connectionName();
    m_schemaGeneration = generation;
  }
  auto it = m_statements.find(statement);
  if (it == m_statements.end()) {
    if (m_statements.size() >= m_capacity)
      m_statements.clear();
    QSqlQuery q(db);
    q.setForwardOnly(!m_boundedResults || engineOf(alias) != Engine::PostgreSQL);
    detail::noteStatementPrepared();
    if (!q.prepare(statement)) {
      const QSqlError error = q.lastError();
      // Nothing ran: on a lost connection it is prepared once more on a new one.
      const QSqlDatabase again = detail::reopenForRetry(db, error, statement, true);
      if (!again.isValid())
        throw detail::statementError(db, error, table);
      m_statements.clear();
      m_connection = again.connectionName();
      q = QSqlQuery(again);
      q.setForwardOnly(!m_boundedResults || engineOf(alias) != Engine::PostgreSQL);
      if (!q.prepare(statement))
        throw detail::statementError(again, q.lastError(), table);
    }
    it = m_statements.insert(statement, q);
  }
  return *it;
}

QSqlQuery &StatementCache::exec(const QString &alias, const QString &statement, const QVariantList &values,
                                const QString &table) {
  QSqlQuery &q = prepared(alias, statement, table);
  const QSqlDatabase db = connection(alias);
  detail::checkWritable(db, statement, table);
  for (int i = 0; i < values.size(); ++i)
    q.bindValue(i, values[i]);
  detail::noteStatementRun(statement);
  if (!q.exec()) {
    const QSqlError error = q.lastError();
    forget(statement);  // `q` is gone with it
    if (const QSqlDatabase again = detail::reopenForRetry(db, error, statement); again.isValid()) {
      // The kept statements went with the connection; this one is prepared on the new one.
      QSqlQuery &retried = prepared(alias, statement, table);
      for (int i = 0; i < values.size(); ++i)
        retried.bindValue(i, values[i]);
      detail::noteStatementRun(statement);
      if (retried.exec())
        return retried;
      const QSqlError second = retried.lastError();
      forget(statement);
      throw detail::statementError(again, second, table);
    }
    throw detail::statementError(db, error, table);
  }
  return q;
}

WriteResult StatementCache::write(const QString &alias, const QString &statement, const QVariantList &values,
                                  const QString &table) {
  WriteResult result;
  {
    const QSqlDatabase db = connection(alias);
    detail::checkWritable(db, statement, table);
    if (direct::write(db, statement, values, table, result))
      return result;
  }
  QSqlQuery &q = exec(alias, statement, values, table);
  result.changed = q.numRowsAffected();
  result.hasRow = q.isSelect() && q.next();
  if (result.hasRow)
    result.returned = q.value(0).toLongLong();
  else if (result.changed > 0 && engineOf(alias) == Engine::SQLite)
    result.insertedId = q.lastInsertId().isValid() ? q.lastInsertId().toLongLong() : -1;
  q.finish();  // a RETURNING statement left open would keep SQLite from committing
  return result;
}

}  // namespace kivo::db::sql
